/*
 * Reads the first bytes of an FLV audio tag body into an AudioTag and, for legacy headers, into a
 * sample format. parseAudioTag looks at the sound format in the high nibble. The enhanced header
 * goes to detail::parseEnhanced. A legacy header gives rate, size and channel bits and, for AAC
 * only, one packet-type byte. audioTracks and legacyAudioFormat then work from that parsed tag, so
 * they need parseAudioTag's result for the same body.
 */
#include "flv/audio.h"

#include <algorithm>

namespace tl::flv {

namespace {

constexpr std::uint8_t kEnhancedFormat = 9;
constexpr std::uint8_t kAacFormat = 10;
constexpr std::uint8_t kMp3Format = 2;
constexpr std::uint8_t kNellymoser16k = 4;
constexpr std::uint8_t kNellymoser8k = 5;
constexpr std::uint8_t kSpeex = 11;
constexpr std::uint8_t kMp38k = 14;

// Only these three packet types have a role of their own; every other value becomes Other.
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
        // The low nibble goes to the enhanced parser. When that parser fails, the tag returns with
        // the role it had by default.
        if (!detail::parseEnhanced(body, pos, first & 0x0F,
                                   static_cast<std::uint8_t>(AudioPacketType::Multitrack),
                                   static_cast<std::uint8_t>(AudioPacketType::ModEx), tag))
            return tag;
        tag.role = roleOf(*tag.packetType);
        tag.headerCodecId = tag.codec;
        // Clamped to the body size, so a header that ends at the body's end gives an empty
        // payload, not a position past it.
        tag.first.offset = std::min(pos, body.size());
        return tag;
    }
    tag.headerCodecId = tag.soundFormat;
    // A legacy first byte holds the format in bits 7-4, the rate index in bits 3-2, the sample
    // size in bit 1 and stereo in bit 0. For example, 0xAF gives format 10 (AAC), rate index 3,
    // 16-bit and stereo.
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
        // Other legacy formats use their sound format number as the codec id.
        tag.codec = tag.soundFormat;
        break;
    }
    tag.first.codec = tag.codec;
    if (tag.soundFormat == kAacFormat) {
        // An AAC body of one byte ends here with no packet type and keeps the default role.
        if (pos >= body.size())
            return tag;
        tag.packetType = body[pos++];
        tag.role = roleOf(*tag.packetType);
    } else {
        // Non-AAC legacy formats have no packet-type byte, so each of these tags is a frame and
        // its payload starts after the first byte.
        tag.role = PacketRole::Frame;
    }
    tag.first.offset = pos;
    return tag;
}

std::vector<TrackPart> audioTracks(std::span<const std::uint8_t> body, const AudioTag& tag) {
    return detail::tracksOf(body, tag);
}

std::optional<AudioFormat> legacyAudioFormat(const AudioTag& tag) {
    // Only non-AAC legacy frames give a format; sequence headers and other roles give nothing.
    if (tag.enhanced || tag.soundFormat == kAacFormat || tag.role != PacketRole::Frame)
        return std::nullopt;
    const std::uint32_t sampleSize = tag.sixteenBit ? 16 : 8;
    // These formats fix their rate whatever the rate bits say.
    switch (tag.soundFormat) {
    case kNellymoser16k:
    case kSpeex:
        // Both are mono and 16-bit, whatever the size and stereo bits say.
        return AudioFormat{16000, 16, 1};
    case kNellymoser8k:
    case kMp38k:
        // The rate is fixed at 8 kHz, but the sample size and channel count still come from the
        // header bits.
        return AudioFormat{8000, sampleSize, tag.stereo ? 2u : 1u};
    default:
        break;
    }
    static constexpr std::uint32_t kRates[] = {5512, 11025, 22050, 44100};
    // The mask keeps the lookup inside the four-entry table; for example, index 2 gives 22050 Hz.
    return AudioFormat{kRates[tag.rateIndex & 3], sampleSize, tag.stereo ? 2u : 1u};
}

} // namespace tl::flv
