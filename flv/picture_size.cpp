/*
 * Finds a video's picture size, either from a codec configuration record (AVC, HEVC and AV1, each
 * handled by its own parser) or from the header of a single frame for the older FLV codecs and
 * VP9. The frame parsers read only the fields they need. Each returns nothing, rather than
 * throwing, on a short payload, a frame that carries no size, or a zero dimension:
 * BitReader::Exhausted is caught inside.
 */
#include "flv/picture_size.h"

#include "flv/av1_config.h"
#include "flv/avc_config.h"
#include "flv/bit_reader.h"
#include "flv/byte_io.h"
#include "flv/hevc_config.h"

namespace tl::flv {

namespace {

// The numeric video codec ids of FLV tag headers; enhanced codecs are named by four-character
// codes instead.
constexpr CodecId kSorenson = 2;
constexpr CodecId kScreenVideo = 3;
constexpr CodecId kVp6 = 4;
constexpr CodecId kVp6Alpha = 5;
constexpr CodecId kScreenVideo2 = 6;

std::optional<PictureSize> nonEmpty(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0)
        return std::nullopt;
    return PictureSize{width, height};
}

std::optional<PictureSize> sorenson(std::span<const std::uint8_t> payload) {
    static constexpr PictureSize kFixed[] = {
        {352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}};
    constexpr std::uint32_t kStartCode = 1;
    BitReader bits(payload);
    try {
        // The 17-bit picture start code.
        if (bits.bits(17) != kStartCode)
            return std::nullopt;
        bits.skip(5 + 8); // version, temporal reference
        const std::uint32_t format = bits.bits(3);
        // Formats 2 to 6 index the fixed sizes; format 7 lies past the table and gives nothing.
        if (format >= 2) {
            if (format - 2 >= std::size(kFixed))
                return std::nullopt;
            return kFixed[format - 2];
        }
        const int size = format == 0 ? 8 : 16;
        // Width gets a statement of its own because argument evaluation order is unspecified and
        // height must be read after it.
        const std::uint32_t width = bits.bits(size);
        return nonEmpty(width, bits.bits(size));
    } catch (const BitReader::Exhausted&) {
        return std::nullopt;
    }
}

std::optional<PictureSize> screenVideo(std::span<const std::uint8_t> payload) {
    if (payload.size() < 4)
        return std::nullopt;
    // Each dimension is the low 12 bits of a 16-bit field; the top 4 bits are masked off.
    return nonEmpty(loadU16(&payload[0]) & 0x0FFF, loadU16(&payload[2]) & 0x0FFF);
}

// The first byte crops the decoded picture: right edge in its high nibble, bottom in its low.
// With alpha, the offset of the alpha plane follows before the frame itself.
std::optional<PictureSize> vp6(std::span<const std::uint8_t> payload, bool alpha) {
    const std::size_t frameStart = alpha ? 4 : 1;
    if (payload.size() < frameStart + 2)
        return std::nullopt;
    const std::uint8_t crop = payload[0];
    auto frame = payload.subspan(frameStart);
    // A set top bit marks an inter frame, which carries no dimensions.
    const bool intra = (frame[0] & 0x80) == 0;
    if (!intra)
        return std::nullopt;
    // A separate coefficient partition, or no filter header, puts its 2-byte offset first.
    const bool separated = (frame[0] & 0x01) != 0;
    const bool filterHeader = (frame[1] & 0x06) != 0;
    // Example: a frame with no separate partition and with a filter header has its dimensions at
    // byte 2; any other frame has them at byte 4.
    const std::size_t dimensions = separated || !filterHeader ? 4 : 2;
    if (frame.size() < dimensions + 2)
        return std::nullopt;
    // Counted in 16-pixel macroblocks, rows first.
    const std::uint32_t rows = frame[dimensions];
    const std::uint32_t columns = frame[dimensions + 1];
    const std::uint32_t cropRight = crop >> 4;
    const std::uint32_t cropBottom = crop & 0x0F;
    // This also keeps the subtraction from wrapping. Example: 20 columns, 15 rows and crop 0x08
    // give 320 by 232.
    if (columns * 16 <= cropRight || rows * 16 <= cropBottom)
        return std::nullopt;
    return nonEmpty(columns * 16 - cropRight, rows * 16 - cropBottom);
}

// The uncompressed header of a VP9 keyframe: its size follows the sync code and the colour
// configuration.
std::optional<PictureSize> vp9(std::span<const std::uint8_t> payload) {
    constexpr std::uint32_t kFrameMarker = 2;
    constexpr std::uint32_t kSyncCode = 0x498342;
    constexpr std::uint32_t kRgb = 7;
    BitReader bits(payload);
    try {
        if (bits.bits(2) != kFrameMarker)
            return std::nullopt;
        const std::uint32_t low = bits.bit();
        // The profile's low bit comes first in the stream.
        const std::uint32_t profile = bits.bit() << 1 | low;
        if (profile == 3)
            bits.skip(1);
        // When show_existing_frame is set, frame_type is never read, because || stops early.
        if (bits.bit() || bits.bit()) // show_existing_frame; frame_type 1: not a keyframe
            return std::nullopt;
        bits.skip(2); // show_frame, error_resilient_mode
        if (bits.bits(24) != kSyncCode)
            return std::nullopt;
        if (profile >= 2)
            bits.skip(1); // ten_or_twelve_bit
        const bool chromaSubsamplingGiven = profile == 1 || profile == 3;
        if (bits.bits(3) != kRgb)
            bits.skip(chromaSubsamplingGiven ? 4 : 1); // range; subsampling and a reserved bit
        else if (chromaSubsamplingGiven)
            bits.skip(1);
        // Stored minus 1, so a stored 1919 gives 1920 and no size is zero; width is read first for
        // the same reason as in sorenson.
        const std::uint32_t width = bits.bits(16) + 1;
        return PictureSize{width, bits.bits(16) + 1};
    } catch (const BitReader::Exhausted&) {
        return std::nullopt;
    }
}

} // namespace

// Only these three codecs' records are parsed.
std::optional<PictureSize> configurationPictureSize(CodecId codec,
                                                    std::span<const std::uint8_t> record) {
    switch (codec) {
    case fourCc("avc1"):
        return avcPictureSize(record);
    case fourCc("hvc1"):
        return hevcPictureSize(record);
    case fourCc("av01"):
        return av1PictureSize(record);
    default:
        return std::nullopt;
    }
}

// VP9 is matched by its four-character code and the others by their numeric ids; both kinds share
// the CodecId type.
std::optional<PictureSize> framePictureSize(CodecId codec, std::span<const std::uint8_t> payload) {
    switch (codec) {
    case fourCc("vp09"):
        return vp9(payload);
    case kSorenson:
        return sorenson(payload);
    case kScreenVideo:
    case kScreenVideo2:
        return screenVideo(payload);
    case kVp6:
        return vp6(payload, false);
    case kVp6Alpha:
        return vp6(payload, true);
    default:
        return std::nullopt;
    }
}

} // namespace tl::flv
