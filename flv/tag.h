#pragma once

#include "flv/byte_io.h"

#include <cstdint>
#include <span>

namespace tl::flv {

enum class TagType : std::uint8_t { Audio = 8, Video = 9, Script = 18 };

// The 11-byte header in front of every tag body. The timestamp is 32 bits on the wire: 24 bits
// plus an extended byte that holds the upper 8.
struct TagHeader {
    static constexpr std::size_t kSize = 11;
    // Each tag is followed by its PreviousTagSize: header plus body.
    static constexpr std::size_t kTrailerSize = 4;
    static constexpr std::uint32_t kMaxDataSize = 0xFFFFFF;

    std::uint8_t type = 0; // the raw 5-bit type; see isKnownType()
    bool filtered = false;
    std::uint32_t dataSize = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t streamId = 0;

    static TagHeader parse(std::span<const std::uint8_t, kSize> bytes);
    // The reserved bits of the first byte; a real tag has them zero.
    static std::uint8_t reservedBits(std::uint8_t firstByte) { return firstByte & 0xC0; }
    void serialize(std::uint8_t* out) const;

    bool isKnownType() const { return isKnownType(type); }
    static bool isKnownType(std::uint8_t type) {
        return type == static_cast<std::uint8_t>(TagType::Audio) ||
               type == static_cast<std::uint8_t>(TagType::Video) ||
               type == static_cast<std::uint8_t>(TagType::Script);
    }
    bool is(TagType t) const { return type == static_cast<std::uint8_t>(t); }
    // The bytes the tag takes in a file, trailer included.
    std::uint64_t totalSize() const { return kSize + std::uint64_t{dataSize} + kTrailerSize; }
};

} // namespace tl::flv
