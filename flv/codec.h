#pragma once

// What the joiner needs to know of an audio or video tag, whichever header signalled it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tl::flv {

// A codec as one number: a FourCC for enhanced headers, and for legacy headers either the
// FourCC of the same codec (so `avc1` signalled either way compares equal) or the legacy id.
using CodecId = std::uint32_t;

constexpr CodecId fourCc(const char (&s)[5]) {
    return CodecId{static_cast<std::uint8_t>(s[0])} << 24 |
           CodecId{static_cast<std::uint8_t>(s[1])} << 16 |
           CodecId{static_cast<std::uint8_t>(s[2])} << 8 | CodecId{static_cast<std::uint8_t>(s[3])};
}

// The body of a tag that names no codec (empty, cut short, or a command frame).
inline constexpr CodecId kNoCodec = 0xFFFFFFFF;

// How many bytes of a body the parsers below need in practice.
inline constexpr std::size_t kMediaPrefixSize = 64;

enum class PacketRole : std::uint8_t {
    Frame,          // coded media
    SequenceHeader, // decoder configuration; must reach the decoder before the frames it governs
    EndOfSequence,
    Other, // anything else: passed through untouched
};

struct MediaTag {
    CodecId codec = kNoCodec;
    // The codec as the header spells it, a legacy id or a FourCC: onMetaData's codec ids repeat
    // it.
    std::uint32_t headerCodecId = kNoCodec;
    bool enhanced = false;
    bool multitrack = false;
    std::optional<std::uint8_t> packetType; // as on the wire; see VideoPacketType, AudioPacketType
    PacketRole role = PacketRole::Other;
};

std::string videoCodecName(CodecId codec);
std::string audioCodecName(CodecId codec);

namespace detail {
// Enhanced-header parsing shared by audio and video: follows ModEx prefixes to the real packet
// type and reads the FourCC. `pos` is just past the first byte; returns false when cut short.
bool parseEnhanced(std::span<const std::uint8_t> body, std::size_t& pos, std::uint8_t packetType,
                   std::uint8_t multitrackType, std::uint8_t modExType, MediaTag& tag);
} // namespace detail

} // namespace tl::flv
