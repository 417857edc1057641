/*
 * Implements BitReader's reads on a position counted in bits, and unescapedNal's removal of
 * emulation prevention bytes. Each value read goes through bit(), which throws Exhausted at the
 * end, so bits, ue and se all fail the same way.
 */
#include "flv/bit_reader.h"

namespace tl::flv {

std::uint32_t BitReader::bit() {
    if (pos_ >= bytes_.size() * 8)
        throw Exhausted{};
    // The first bit of each byte is its most significant one.
    const std::uint32_t b = (bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1u;
    ++pos_;
    return b;
}

std::uint32_t BitReader::bits(int n) {
    std::uint32_t v = 0;
    while (n-- > 0)
        v = v << 1 | bit();
    return v;
}

void BitReader::skip(std::size_t n) {
    // Compares n against the bits remaining, so a large n cannot wrap pos_.
    if (n > bytes_.size() * 8 - pos_)
        throw Exhausted{};
    pos_ += n;
}

std::uint32_t BitReader::ue() {
    int zeros = 0;
    // More than 31 leading zeros cannot fit in 32 bits, so this throws just as a short buffer
    // would.
    while (bit() == 0)
        if (++zeros > 31)
            throw Exhausted{};
    return ((1u << zeros) - 1) + bits(zeros);
}

std::int32_t BitReader::se() {
    const std::uint32_t v = ue();
    // Odd codes become positive and even codes negative: 1 gives 1, 2 gives -1, 3 gives 2.
    return (v & 1) ? static_cast<std::int32_t>((v + 1) / 2) : -static_cast<std::int32_t>(v / 2);
}

Bytes unescapedNal(std::span<const std::uint8_t> nal) {
    Bytes bytes;
    bytes.reserve(nal.size());
    int zeros = 0;
    for (const std::uint8_t b : nal) {
        // A 3 is dropped only after two zeros. The count then restarts, so 00 00 03 00 00 03 loses
        // both threes.
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        bytes.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return bytes;
}

} // namespace tl::flv
