#include "flv/audio_config.h"

#include "flv/bit_reader.h"
#include "flv/byte_io.h"

#include <algorithm>
#include <string_view>

namespace tl::flv {

namespace {

// What a decoder of a compressed format puts out.
constexpr std::uint32_t kDecodedBits = 16;

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The channels of an AAC channelConfiguration; 0 for one the configuration does not fix.
std::uint32_t aacChannels(std::uint32_t configuration) {
    static constexpr std::uint32_t kChannels[] = {0, 1, 2, 3, 4, 5, 6, 8, 0, 0, 0, 7, 8, 24, 8, 0};
    return kChannels[configuration & 0x0F];
}

} // namespace

std::optional<AudioFormat> aacAudioFormat(std::span<const std::uint8_t> config) {
    static constexpr std::uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                               22050, 16000, 12000, 11025, 8000,  7350};
    constexpr std::uint32_t kEscapedObjectType = 31;
    constexpr std::uint32_t kExplicitRate = 15;
    BitReader bits(config);
    try {
        if (bits.bits(5) == kEscapedObjectType)
            bits.skip(6);
        const std::uint32_t index = bits.bits(4);
        std::uint32_t rate = 0;
        if (index == kExplicitRate)
            rate = bits.bits(24);
        else if (index < std::size(kRates))
            rate = kRates[index];
        const std::uint32_t channels = aacChannels(bits.bits(4));
        if (rate == 0 || channels == 0)
            return std::nullopt;
        return AudioFormat{rate, kDecodedBits, channels};
    } catch (const BitReader::Exhausted&) {
        return std::nullopt;
    }
}

std::optional<AudioFormat> opusAudioFormat(std::span<const std::uint8_t> header) {
    constexpr std::uint32_t kRate = 48000;
    // "OpusHead", a version whose upper four bits are 0, the channel count, pre-skip, input
    // rate, gain and mapping family: 19 bytes at least. dOps: version 0, then the same from the
    // channel count on.
    std::uint32_t channels = 0;
    if (startsWith(header, "OpusHead")) {
        if (header.size() >= 19 && header[8] >> 4 == 0)
            channels = header[9];
    } else if (header.size() >= 11 && header[0] == 0) {
        channels = header[1];
    }
    if (channels == 0)
        return std::nullopt;
    return AudioFormat{kRate, kDecodedBits, channels};
}

std::optional<AudioFormat> flacAudioFormat(std::span<const std::uint8_t> config) {
    constexpr std::size_t kStreamInfo = 34;
    constexpr std::size_t kBlockHeader = 4;
    if (startsWith(config, "fLaC"))
        config = config.subspan(4);
    // A block header: type 0 (STREAMINFO), whatever its last-block flag, and its length. A
    // STREAMINFO of its own cannot start so: its smallest block size would be 0.
    if (config.size() >= kBlockHeader && (config[0] & 0x7F) == 0 &&
        loadU24(&config[1]) == kStreamInfo)
        config = config.subspan(kBlockHeader);
    if (config.size() < kStreamInfo)
        return std::nullopt;
    BitReader bits(config);
    bits.skip(16 + 16 + 24 + 24); // block and frame sizes, smallest and largest
    const std::uint32_t rate = bits.bits(20);
    const std::uint32_t channels = bits.bits(3) + 1;
    const std::uint32_t sampleSize = bits.bits(5) + 1;
    if (rate == 0)
        return std::nullopt;
    return AudioFormat{rate, sampleSize, channels};
}

std::optional<AudioFormat> ac3AudioFormat(std::span<const std::uint8_t> frame) {
    constexpr std::uint32_t kSyncWord = 0x0B77;
    static constexpr std::uint32_t kRates[] = {48000, 44100, 32000};
    static constexpr std::uint32_t kReducedRates[] = {24000, 22050, 16000};
    // By audio coding mode, the low-frequency channel aside.
    static constexpr std::uint32_t kChannels[] = {2, 1, 2, 3, 3, 4, 4, 5};
    if (frame.size() < 6 || loadU16(frame.data()) != kSyncWord)
        return std::nullopt;
    // Both formats put the bit stream id at the same place: up to 10 AC-3, 11 to 16 E-AC-3.
    const std::uint32_t bsid = frame[5] >> 3;
    BitReader bits(frame.subspan(2));
    try {
        std::uint32_t rate = 0;
        std::uint32_t mode = 0;
        if (bsid <= 10) {
            bits.skip(16); // crc1
            const std::uint32_t fscod = bits.bits(2);
            if (fscod >= std::size(kRates))
                return std::nullopt;
            bits.skip(6 + 5 + 3); // frmsizecod, bsid, bsmod
            mode = bits.bits(3);
            if ((mode & 1) && mode != 1)
                bits.skip(2); // cmixlev
            if (mode & 4)
                bits.skip(2); // surmixlev
            if (mode == 2)
                bits.skip(2); // dsurmod
            // Ids 9 and 10 halve and quarter the rate.
            rate = kRates[fscod] >> (std::max<std::uint32_t>(bsid, 8) - 8);
        } else if (bsid <= 16) {
            bits.skip(2 + 3 + 11); // strmtyp, substreamid, frmsiz
            const std::uint32_t fscod = bits.bits(2);
            const std::uint32_t next = bits.bits(2); // fscod2 where fscod is 3, else numblkscod
            if (fscod < std::size(kRates))
                rate = kRates[fscod];
            else if (next < std::size(kReducedRates))
                rate = kReducedRates[next];
            else
                return std::nullopt;
            mode = bits.bits(3);
        } else {
            return std::nullopt;
        }
        const std::uint32_t lowFrequency = bits.bit();
        return AudioFormat{rate, kDecodedBits, kChannels[mode] + lowFrequency};
    } catch (const BitReader::Exhausted&) {
        return std::nullopt;
    }
}

std::optional<AudioFormat> configurationAudioFormat(CodecId codec,
                                                    std::span<const std::uint8_t> record) {
    switch (codec) {
    case fourCc("mp4a"):
        return aacAudioFormat(record);
    case fourCc("Opus"):
        return opusAudioFormat(record);
    case fourCc("fLaC"):
        return flacAudioFormat(record);
    default:
        return std::nullopt;
    }
}

std::optional<AudioFormat> frameAudioFormat(CodecId codec, std::span<const std::uint8_t> payload) {
    if (codec == fourCc("ac-3") || codec == fourCc("ec-3"))
        return ac3AudioFormat(payload);
    return std::nullopt;
}

} // namespace tl::flv
