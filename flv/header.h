#pragma once

#include "flv/byte_io.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tl::flv {

// The 9-byte file header: signature "FLV", version, stream flags and the offset of the body.
struct FileHeader {
    static constexpr std::size_t kSize = 9;
    // The header is followed by PreviousTagSize0, always zero.
    static constexpr std::size_t kSizeWithFirstTagSize = kSize + 4;

    std::uint8_t version = 1;
    bool hasAudio = false;
    bool hasVideo = false;
    std::uint32_t dataOffset = kSize;

    // Empty when the bytes do not start with the FLV signature or the offset is impossible.
    static std::optional<FileHeader> parse(std::span<const std::uint8_t> bytes);
    // Writes the header (reserved bits zero, data offset 9) and PreviousTagSize0.
    void serialize(Bytes& out) const;
    std::uint8_t flags() const;
};

} // namespace tl::flv
