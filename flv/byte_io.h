/*
 * Holds the big-endian integer and double helpers. The load and store helpers read or write a
 * fixed number of bytes through a raw pointer with no bounds check, so the caller must make sure
 * that many remain; the append helpers grow a Bytes vector.
 */
#pragma once

// Big-endian loads and stores: every multi-byte field in FLV and AMF0 is big-endian.

#include <bit>
#include <cstdint>
#include <vector>

namespace tl::flv {

using Bytes = std::vector<std::uint8_t>;

inline std::uint16_t loadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

inline std::uint32_t loadU24(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

inline std::uint32_t loadU32(const std::uint8_t* p) {
    return loadU24(p) << 8 | p[3];
}

inline std::int32_t loadS24(const std::uint8_t* p) {
    const std::uint32_t v = loadU24(p);
    // Sign-extends 24 bits: flipping bit 23 and then subtracting 0x800000 maps 0xFFFFFF to -1 and
    // 0x7FFFFF to 8388607.
    return static_cast<std::int32_t>(v ^ 0x800000u) - 0x800000;
}

inline double loadF64(const std::uint8_t* p) {
    const std::uint64_t v = std::uint64_t{loadU32(p)} << 32 | loadU32(p + 4);
    // Reinterprets the eight bytes as the bit pattern of an IEEE 754 double.
    return std::bit_cast<double>(v);
}

inline void storeU24(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 16);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v);
}

inline void storeU32(std::uint8_t* p, std::uint32_t v) {
    // Writes the top three bytes of v through storeU24, then the low byte here.
    storeU24(p, v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

inline void appendU8(Bytes& out, std::uint8_t v) {
    out.push_back(v);
}

inline void appendU16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

inline void appendU32(Bytes& out, std::uint32_t v) {
    appendU16(out, static_cast<std::uint16_t>(v >> 16));
    appendU16(out, static_cast<std::uint16_t>(v));
}

inline void appendF64(Bytes& out, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    appendU32(out, static_cast<std::uint32_t>(bits >> 32));
    appendU32(out, static_cast<std::uint32_t>(bits));
}

} // namespace tl::flv
