#include "flv/audio.h"

namespace tl::flv {

namespace {

constexpr std::uint8_t kEnhancedFormat = 9;
constexpr std::uint8_t kAacFormat = 10;
constexpr std::uint8_t kMp3Format = 2;

PacketRole roleOf(std::uint8_t packetType) {
    switch (static_cast<AudioPacketType>(packetType)) {
    case AudioPacketType::SequenceStart:
        return PacketRole::SequenceHeader;
    case AudioPacketType::CodedFrames:
        return PacketRole::Frame;
    case AudioPacketType::SequenceEnd:
        return PacketRole::EndOfSequence;
    default:
        return PacketRole::Other;
    }
}

} // namespace

AudioTag parseAudioTag(std::span<const std::uint8_t> body) {
    AudioTag tag;
    if (body.empty())
        return tag;
    const std::uint8_t first = body[0];
    tag.soundFormat = first >> 4;
    std::size_t pos = 1;
    if (tag.soundFormat == kEnhancedFormat) {
        if (!detail::parseEnhanced(body, pos, first & 0x0F,
                                   static_cast<std::uint8_t>(AudioPacketType::Multitrack),
                                   static_cast<std::uint8_t>(AudioPacketType::ModEx), tag))
            return tag;
        tag.role = roleOf(*tag.packetType);
        return tag;
    }
    tag.rateIndex = (first >> 2) & 0x03;
    tag.sixteenBit = (first & 0x02) != 0;
    tag.stereo = (first & 0x01) != 0;
    switch (tag.soundFormat) {
    case kAacFormat:
        tag.codec = fourCc("mp4a");
        break;
    case kMp3Format:
        tag.codec = fourCc(".mp3");
        break;
    default:
        tag.codec = tag.soundFormat;
        break;
    }
    if (tag.soundFormat == kAacFormat) {
        if (pos >= body.size())
            return tag;
        tag.packetType = body[pos];
        tag.role = roleOf(*tag.packetType);
    } else {
        tag.role = PacketRole::Frame;
    }
    return tag;
}

} // namespace tl::flv
