#pragma once

// What the joiner needs to know of an audio or video tag, whichever header signalled it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// How an enhanced multitrack packet lays out its tracks.
enum class Multitrack : std::uint8_t {
    OneTrack = 0,             // one track, named by its id
    ManyTracks = 1,           // several, each with its id and size, all of one codec
    ManyTracksManyCodecs = 2, // several, each with its own FourCC as well
};

// Where the data of a track ends when it runs to the end of the body.
inline constexpr std::size_t kToTheEnd = static_cast<std::size_t>(-1);

// One track's share of an audio or video body. A packet that is not multitrack holds track 0.
struct TrackPart {
    std::uint8_t id = 0;
    CodecId codec = kNoCodec;
    std::size_t offset = 0;      // where its codec data starts in the body
    std::size_t end = kToTheEnd; // where it ends
    bool operator==(const TrackPart&) const = default;
};

struct MediaTag {
    CodecId codec = kNoCodec; // of the first track
    // The codec as the header spells it, a legacy id or a FourCC: onMetaData's codec ids repeat
    // it.
    std::uint32_t headerCodecId = kNoCodec;
    bool enhanced = false;
    std::optional<Multitrack> multitrack;
    std::optional<std::uint8_t> packetType; // as on the wire; see VideoPacketType, AudioPacketType
    PacketRole role = PacketRole::Other;
    TrackPart first; // where the first track's codec data lies, past any composition time
};

std::string videoCodecName(CodecId codec);
std::string audioCodecName(CodecId codec);

namespace detail {
// Enhanced-header parsing shared by audio and video: follows ModEx prefixes to the real packet
// type, reads the FourCC and, in a multitrack packet, the first track's header. `pos` is just
// past the first byte, and ends at the first track's data; returns false when cut short.
bool parseEnhanced(std::span<const std::uint8_t> body, std::size_t& pos, std::uint8_t packetType,
                   std::uint8_t multitrackType, std::uint8_t modExType, MediaTag& tag);
// Every track of `tag`'s packet whose header lies in `body`, the first as `tag` describes it;
// the data of the others starts right after their headers. `end` may lie past `body` when it
// holds only the first bytes of the packet.
std::vector<TrackPart> tracksOf(std::span<const std::uint8_t> body, const MediaTag& tag);
} // namespace detail

} // namespace tl::flv
