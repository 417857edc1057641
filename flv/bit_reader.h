#pragma once

// Bit fields as codec headers pack them: big-endian, most significant bit first.

#include "flv/byte_io.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tl::flv {

// Reading past the end throws Exhausted, so a parser reads straight through a header and
// catches a short or damaged one in one place.
class BitReader {
public:
    struct Exhausted {};

    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t bit();
    std::uint32_t bits(int n); // up to 32
    void skip(std::size_t n);
    // Exp-Golomb codes of H.264 and HEVC.
    std::uint32_t ue();
    std::int32_t se();

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0; // in bits
};

// The payload of an H.264 or HEVC NAL unit without the emulation prevention bytes (the 3 in
// 00 00 03) that keep start codes out of it.
Bytes unescapedNal(std::span<const std::uint8_t> nal);

} // namespace tl::flv
