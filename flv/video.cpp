/*
 * Parses the start of a video body, in either legacy form (low nibble a codec id) or enhanced form
 * (read by detail::parseEnhanced). It fills in the role, codec, composition time, keyframe flag
 * and the first track's payload offset, and videoTracks moves the later tracks past their own
 * composition time.
 */
#include "flv/video.h"

#include "flv/byte_io.h"

#include <algorithm>

namespace tl::flv {

namespace {

constexpr std::uint8_t kExHeaderBit = 0x80;
constexpr std::uint8_t kLegacyAvc = 7;
constexpr std::uint8_t kLegacyHevc = 12; // not in the original format, but widely written

// The two legacy ids with an enhanced counterpart become their FourCC, so they compare equal to
// enhanced tags; any other id stays numeric.
CodecId legacyCodec(std::uint8_t id) {
    switch (id) {
    case kLegacyAvc:
        return fourCc("avc1");
    case kLegacyHevc:
        return fourCc("hvc1");
    default:
        return id;
    }
}

PacketRole roleOf(std::uint8_t packetType) {
    switch (static_cast<VideoPacketType>(packetType)) {
    case VideoPacketType::SequenceStart:
    case VideoPacketType::Mpeg2TsSequenceStart:
        return PacketRole::SequenceHeader;
    case VideoPacketType::CodedFrames:
    case VideoPacketType::CodedFramesX:
        return PacketRole::Frame;
    case VideoPacketType::SequenceEnd:
        return PacketRole::EndOfSequence;
    default:
        return PacketRole::Other;
    }
}

bool carriesCompositionTime(const VideoTag& tag) {
    return tag.packetType == static_cast<std::uint8_t>(VideoPacketType::CodedFrames) &&
           (tag.codec == fourCc("avc1") || tag.codec == fourCc("hvc1"));
}

} // namespace

VideoTag parseVideoTag(std::span<const std::uint8_t> body) {
    VideoTag tag;
    if (body.empty())
        return tag;
    const std::uint8_t first = body[0];
    std::size_t pos = 1;
    if (first & kExHeaderBit) {
        tag.frameType = (first >> 4) & 0x07;
        // The low nibble goes to parseEnhanced with the Multitrack and ModEx values; a header it
        // cannot read returns before role and offset are set.
        if (!detail::parseEnhanced(body, pos, first & 0x0F,
                                   static_cast<std::uint8_t>(VideoPacketType::Multitrack),
                                   static_cast<std::uint8_t>(VideoPacketType::ModEx), tag))
            return tag;
        tag.headerCodecId = tag.codec;
    } else {
        tag.frameType = first >> 4;
        tag.headerCodecId = first & 0x0F;
        tag.codec = tag.first.codec = legacyCodec(first & 0x0F);
        if (tag.codec == fourCc("avc1") || tag.codec == fourCc("hvc1")) {
            // Only legacy AVC and HEVC have a packet-type byte; a body that ends before it has no
            // packet type.
            if (pos >= body.size())
                return tag;
            tag.packetType = body[pos++];
        }
    }
    // A command frame carries no picture whatever the packet type says.
    if (tag.frameType == static_cast<std::uint8_t>(VideoFrameType::Command))
        return tag;
    // Without a packet type, as for other legacy codecs, the tag counts as a frame.
    tag.role = tag.packetType ? roleOf(*tag.packetType) : PacketRole::Frame;
    // Legacy AVC and HEVC carry a composition time in every packet; enhanced ones only in
    // coded frames.
    if (carriesCompositionTime(tag) || (!tag.enhanced && tag.packetType)) {
        if (carriesCompositionTime(tag) && pos + 3 <= body.size())
            tag.compositionTime = loadS24(&body[pos]);
        // pos moves by 3 even when the field lies past the end or is not read, as in a legacy
        // sequence header.
        pos += 3;
    }
    // Clamped: a 3-byte legacy AVC body reaches pos 5 and gets offset 3.
    tag.first.offset = std::min(pos, body.size());
    // Only coded frames of type Key count, never a sequence header marked Key.
    tag.keyframe = tag.role == PacketRole::Frame &&
                   tag.frameType == static_cast<std::uint8_t>(VideoFrameType::Key);
    return tag;
}

std::vector<TrackPart> videoTracks(std::span<const std::uint8_t> body, const VideoTag& tag) {
    auto parts = detail::tracksOf(body, tag);
    // Every track's frames start with their composition time, as the first one's.
    if (carriesCompositionTime(tag))
        for (TrackPart& part : std::span(parts).subspan(1))
            part.offset += 3;
    return parts;
}

} // namespace tl::flv
