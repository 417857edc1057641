/*
 * Turns codec ids into names for the user, and parses the enhanced audio and video header that
 * both media share. Known legacy ids and FourCCs get fixed names, the FourCC ones with their four
 * characters beside them; unknown ids fall back to a numbered legacy name or the raw FourCC text.
 * parseEnhanced walks any ModEx prefixes, an optional multitrack byte, the FourCC and the first
 * track's header, filling a MediaTag. tracksOf then reads the remaining track headers from where
 * the first track ends. Both use readTrackHeader, so a track header is read the same way in either
 * place.
 */
#include "flv/codec.h"

#include "flv/byte_io.h"

namespace tl::flv {

namespace {

std::string fourCcText(CodecId codec) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(codec >> shift);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

// The bracketed part is built as a std::string first, so the C string can be prepended to it;
// named("H.264", fourCc("avc1")) gives "H.264 (avc1)".
std::string named(const char* name, CodecId codec) {
    return name + (" (" + fourCcText(codec) + ")");
}

} // namespace

std::string videoCodecName(CodecId codec) {
    switch (codec) {
    case kNoCodec:
        return "no codec";
    case 2:
        return "Sorenson H.263";
    case 3:
        return "Screen video";
    case 4:
        return "On2 VP6";
    case 5:
        return "On2 VP6 with alpha";
    case 6:
        return "Screen video 2";
    case fourCc("avc1"):
        return named("H.264", codec);
    case fourCc("hvc1"):
        return named("HEVC", codec);
    case fourCc("av01"):
        return named("AV1", codec);
    case fourCc("vp09"):
        return named("VP9", codec);
    case fourCc("vp08"):
        return named("VP8", codec);
    default:
        // An unlisted legacy id below 16 gets a numbered name, e.g. 7 gives "video codec 7";
        // anything larger is shown by its FourCC characters.
        return codec < 16 ? "video codec " + std::to_string(codec) : fourCcText(codec);
    }
}

std::string audioCodecName(CodecId codec) {
    // Indexed by the legacy sound format id, 0 to 15.
    static const char* const legacy[16] = {"linear PCM",
                                           "ADPCM",
                                           "MP3",
                                           "linear PCM (little-endian)",
                                           "Nellymoser 16 kHz",
                                           "Nellymoser 8 kHz",
                                           "Nellymoser",
                                           "G.711 A-law",
                                           "G.711 mu-law",
                                           "enhanced audio",
                                           "AAC",
                                           "Speex",
                                           "sound format 12",
                                           "sound format 13",
                                           "MP3 8 kHz",
                                           "device-specific sound"};
    switch (codec) {
    case kNoCodec:
        return "no codec";
    case fourCc("mp4a"):
        return named("AAC", codec);
    case fourCc(".mp3"):
        return named("MP3", codec);
    case fourCc("Opus"):
        return named("Opus", codec);
    case fourCc("fLaC"):
        return named("FLAC", codec);
    case fourCc("ac-3"):
        return named("AC-3", codec);
    case fourCc("ec-3"):
        return named("E-AC-3", codec);
    default:
        // Ids below 16 index the legacy table directly, e.g. 10 gives "AAC"; kNoCodec never
        // reaches here because its case comes first.
        return codec < 16 ? legacy[codec] : fourCcText(codec);
    }
}

namespace detail {

namespace {

// A track's header in a multitrack body at `pos`: its FourCC when each track names its own, its
// id, and the size of its data when the packet holds several. Leaves `pos` at its data.
bool readTrackHeader(std::span<const std::uint8_t> body, std::size_t& pos, Multitrack layout,
                     CodecId codec, TrackPart& part) {
    // When each track has its own codec, its header starts with a FourCC that replaces the `codec`
    // passed in.
    if (layout == Multitrack::ManyTracksManyCodecs) {
        if (pos + 4 > body.size())
            return false;
        codec = loadU32(&body[pos]);
        pos += 4;
    }
    if (pos >= body.size())
        return false;
    part.id = body[pos++];
    part.codec = codec;
    part.end = kToTheEnd;
    // Only the layouts with several tracks carry a 24-bit data size, and the end counts from just
    // past it: size 10 read at pos 6 gives end 6 + 3 + 10 = 19. OneTrack data runs to the end of
    // the body.
    if (layout != Multitrack::OneTrack) {
        if (pos + 3 > body.size())
            return false;
        part.end = pos + 3 + loadU24(&body[pos]);
        pos += 3;
    }
    part.offset = pos;
    return true;
}

} // namespace

// Each read is bounds-checked first; on a short body it returns false with `tag` filled only up to
// the step that failed.
bool parseEnhanced(std::span<const std::uint8_t> body, std::size_t& pos, std::uint8_t packetType,
                   std::uint8_t multitrackType, std::uint8_t modExType, MediaTag& tag) {
    tag.enhanced = true;
    // ModEx: a size-prefixed modifier followed by a byte holding the next packet type.
    while (packetType == modExType) {
        if (pos >= body.size())
            return false;
        // The size byte holds the modifier size minus one, and 255 means a 16-bit size, also minus
        // one, follows: byte 4 gives 5 bytes, and byte 255 then 256 gives 257.
        std::size_t size = body[pos++] + std::size_t{1};
        if (size == 256) {
            if (pos + 2 > body.size())
                return false;
            size = loadU16(&body[pos]) + std::size_t{1};
            pos += 2;
        }
        // Past the modifier, the low nibble of the next byte is the following packet type, which
        // may be another ModEx.
        pos += size;
        if (pos >= body.size())
            return false;
        packetType = body[pos++] & 0x0F;
    }
    if (packetType == multitrackType) {
        // High nibble: the layout, refused above ManyTracksManyCodecs; low nibble: the real packet
        // type.
        if (pos >= body.size() ||
            (body[pos] >> 4) > static_cast<std::uint8_t>(Multitrack::ManyTracksManyCodecs))
            return false;
        tag.multitrack = static_cast<Multitrack>(body[pos] >> 4);
        packetType = body[pos++] & 0x0F;
    }
    tag.packetType = packetType;
    CodecId codec = kNoCodec;
    // Tracks of different codecs each name their own.
    if (tag.multitrack != Multitrack::ManyTracksManyCodecs) {
        if (pos + 4 > body.size())
            return false;
        codec = loadU32(&body[pos]);
        pos += 4;
    }
    // Without multitrack, the track's id and end stay as tag.first already holds them, and its
    // data starts here.
    if (tag.multitrack) {
        if (!readTrackHeader(body, pos, *tag.multitrack, codec, tag.first))
            return false;
    } else {
        tag.first.codec = codec;
        tag.first.offset = pos;
    }
    // In the ManyTracksManyCodecs layout this is the first track's own FourCC.
    tag.codec = tag.first.codec;
    return true;
}

// Only ManyTracks and ManyTracksManyCodecs packets with a known codec have further tracks;
// ManyTracks passes tag.codec as each track's codec.
std::vector<TrackPart> tracksOf(std::span<const std::uint8_t> body, const MediaTag& tag) {
    std::vector<TrackPart> parts{tag.first};
    if (tag.multitrack == Multitrack::OneTrack || tag.multitrack == std::nullopt ||
        tag.codec == kNoCodec)
        return parts;
    // Each header starts where the previous track ends; an end past the body, or a header cut
    // short, ends the walk.
    for (std::size_t pos = tag.first.end; pos < body.size();) {
        TrackPart part;
        if (!readTrackHeader(body, pos, *tag.multitrack, tag.codec, part))
            break;
        parts.push_back(part);
        pos = part.end;
    }
    return parts;
}

} // namespace detail

} // namespace tl::flv
