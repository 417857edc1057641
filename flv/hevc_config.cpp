/*
 * Finds the picture size an HEVC stream declares: hevcPictureSize walks the hvcC record's
 * parameter-set arrays and passes the first SPS to parseSps, which unescapes it, reads past
 * profile, tier and level to the coded width and height, and subtracts the conformance window. Any
 * failure gives an empty result.
 */
#include "flv/hevc_config.h"

#include "flv/bit_reader.h"
#include "flv/byte_io.h"

namespace tl::flv {

namespace {

constexpr std::uint8_t kSpsType = 33;
// Past HEVC's largest level (8192x4320) with room to spare: anything larger is damage.
constexpr std::uint32_t kMaxSide = 16888;

// general_profile_space to general_level_idc, and the same of a sub-layer without its level.
constexpr std::size_t kProfileBits = 88;
constexpr std::size_t kLevelBits = 8;

void skipProfileTierLevel(BitReader& r, std::uint32_t maxSubLayersMinus1) {
    r.skip(kProfileBits + kLevelBits);
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (std::uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = r.bit() != 0;
        levelPresent[i] = r.bit() != 0;
    }
    if (maxSubLayersMinus1 > 0)
        r.skip(2 * (8 - maxSubLayersMinus1)); // reserved_zero_2bits
    for (std::uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        if (profilePresent[i])
            r.skip(kProfileBits);
        if (levelPresent[i])
            r.skip(kLevelBits);
    }
}

std::optional<PictureSize> parseSps(std::span<const std::uint8_t> nal) {
    const Bytes sps = unescapedNal(nal);
    BitReader r(sps);
    try {
        r.skip(16); // NAL header
        r.skip(4);  // sps_video_parameter_set_id
        const std::uint32_t maxSubLayersMinus1 = r.bits(3);
        // The standard allows 0 to 6; 7 is taken as damage.
        if (maxSubLayersMinus1 > 6)
            return std::nullopt;
        r.skip(1); // sps_temporal_id_nesting_flag
        skipProfileTierLevel(r, maxSubLayersMinus1);
        r.ue(); // sps_seq_parameter_set_id
        const std::uint32_t chromaFormat = r.ue();
        if (chromaFormat > 3)
            return std::nullopt;
        // separate_colour_plane_flag exists only for 4:4:4; when set, the crop units are 1 each
        // way.
        const bool separateColourPlanes = chromaFormat == 3 && r.bit() != 0;
        const std::uint32_t width = r.ue();
        const std::uint32_t height = r.ue();
        std::uint64_t cropX = 0, cropY = 0;
        if (r.bit()) { // conformance_window_flag: offsets in chroma samples
            const bool subsampled = !separateColourPlanes;
            // Example: 4:2:0 counts 2 luma samples per unit each way, so 1920x1088 with a bottom
            // offset of 4 loses 8 rows and gives 1080; 4:2:2 halves only across.
            const std::uint64_t unitX =
                subsampled && (chromaFormat == 1 || chromaFormat == 2) ? 2 : 1;
            const std::uint64_t unitY = subsampled && chromaFormat == 1 ? 2 : 1;
            // Summed in 64 bits so large offsets cannot wrap; addition also makes the unspecified
            // order of the two reads harmless.
            cropX = unitX * (std::uint64_t{r.ue()} + r.ue());
            cropY = unitY * (std::uint64_t{r.ue()} + r.ue());
        }
        // A crop taking a whole side is refused, which also keeps the subtractions below from
        // wrapping.
        if (width > kMaxSide || height > kMaxSide || cropX >= width || cropY >= height)
            return std::nullopt;
        return PictureSize{static_cast<std::uint32_t>(width - cropX),
                           static_cast<std::uint32_t>(height - cropY)};
    } catch (const BitReader::Exhausted&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<PictureSize> hevcPictureSize(std::span<const std::uint8_t> record) {
    // configurationVersion up to lengthSizeMinusOne, then numOfArrays.
    constexpr std::size_t kArrays = 22;
    // Byte 22 holds numOfArrays, so the record needs at least 23 bytes and configurationVersion 1.
    if (record.size() <= kArrays || record[0] != 1)
        return std::nullopt;
    std::size_t pos = kArrays + 1;
    for (std::uint32_t array = 0; array < record[kArrays]; ++array) {
        if (record.size() - pos < 3)
            return std::nullopt;
        // The low six bits are the NAL unit type; the top bits are flags.
        const std::uint8_t type = record[pos] & 0x3F;
        const std::uint32_t count = loadU16(&record[pos + 1]);
        pos += 3;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (record.size() - pos < 2)
                return std::nullopt;
            const std::size_t length = loadU16(&record[pos]);
            pos += 2;
            if (record.size() - pos < length)
                return std::nullopt;
            // Only the first SPS counts: a bad one gives an empty result without trying later
            // ones.
            if (type == kSpsType)
                return parseSps(record.subspan(pos, length));
            pos += length;
        }
    }
    return std::nullopt;
}

} // namespace tl::flv
