/*
 * Gets the cropped picture size from the first SPS of an AVCDecoderConfigurationRecord.
 * avcPictureSize checks the version and SPS count, then cuts the first SPS out by its 16-bit
 * length. parseSps removes the emulation prevention bytes and reads the SPS fields in syntax order
 * with a BitReader, skipping those it does not need. It returns empty on exhausted bits or values
 * out of range.
 */
#include "flv/avc_config.h"

#include "flv/bit_reader.h"
#include "flv/byte_io.h"

namespace tl::flv {

namespace {

// Profiles whose SPS carries chroma_format_idc and the fields after it; for any other profile
// those fields are absent and 4:2:0 is assumed.
bool hasChromaFormat(std::uint32_t profile) {
    switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
        return true;
    default:
        return false;
    }
}

// Reads a scaling list only to move past it; once the next scale becomes 0, no more deltas are
// coded, so the loop stops.
void skipScalingList(BitReader& r, int size) {
    std::int32_t last = 8;
    std::int32_t next = 8;
    for (int i = 0; i < size && next != 0; ++i) {
        next = (last + r.se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

std::optional<PictureSize> parseSps(std::span<const std::uint8_t> nal) {
    const Bytes sps = unescapedNal(nal);
    BitReader r(sps);
    try {
        // bits and ue are called without using their values, only to move past fields.
        r.bits(8); // NAL header
        const std::uint32_t profile = r.bits(8);
        r.bits(16); // constraint flags, level
        r.ue();     // seq_parameter_set_id
        std::uint32_t chromaFormat = 1;
        bool separateColourPlanes = false;
        if (hasChromaFormat(profile)) {
            chromaFormat = r.ue();
            if (chromaFormat == 3)
                separateColourPlanes = r.bit() != 0;
            r.ue();        // bit_depth_luma_minus8
            r.ue();        // bit_depth_chroma_minus8
            r.bit();       // qpprime_y_zero_transform_bypass_flag
            if (r.bit()) { // seq_scaling_matrix_present_flag
                // Six 4x4 lists come first, then two 8x8 lists, or six 8x8 lists for 4:4:4.
                const int lists = chromaFormat == 3 ? 12 : 8;
                for (int i = 0; i < lists; ++i)
                    if (r.bit())
                        skipScalingList(r, i < 6 ? 16 : 64);
            }
        }
        r.ue(); // log2_max_frame_num_minus4
        const std::uint32_t pocType = r.ue();
        if (pocType == 0) {
            r.ue(); // log2_max_pic_order_cnt_lsb_minus4
        } else if (pocType == 1) {
            r.bit(); // delta_pic_order_always_zero_flag
            r.se();  // offset_for_non_ref_pic
            r.se();  // offset_for_top_to_bottom_field
            const std::uint32_t cycle = r.ue();
            // A cycle longer than 255 is rejected instead of read.
            if (cycle > 255)
                return std::nullopt;
            for (std::uint32_t i = 0; i < cycle; ++i)
                r.se();
        }
        r.ue();  // max_num_ref_frames
        r.bit(); // gaps_in_frame_num_value_allowed_flag
        // Both dimensions are coded minus one in 16-pixel macroblocks; the height counts map
        // units, which are field pairs when frame_mbs_only_flag is 0.
        const std::uint32_t widthMbs = r.ue() + 1;
        const std::uint32_t heightMapUnits = r.ue() + 1;
        const std::uint32_t frameMbsOnly = r.bit();
        if (!frameMbsOnly)
            r.bit(); // mb_adaptive_frame_field_flag
        r.bit();     // direct_8x8_inference_flag
        std::uint32_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
        if (r.bit()) {
            cropLeft = r.ue();
            cropRight = r.ue();
            cropTop = r.ue();
            cropBottom = r.ue();
        }
        // The crop unit depends on chroma subsampling and doubles vertically for field coding. For
        // example, 4:2:0 progressive uses 2x2, so a coded height of 68 macroblocks (1088 pixels)
        // with a bottom crop of 4 gives 1080.
        const std::uint32_t arrayType = separateColourPlanes ? 0 : chromaFormat;
        const std::uint32_t cropX = arrayType == 0 ? 1 : (arrayType == 3 ? 1 : 2);
        const std::uint32_t cropY =
            (arrayType == 0 ? 1 : (arrayType == 1 ? 2 : 1)) * (2 - frameMbsOnly);
        const std::uint64_t width = std::uint64_t{widthMbs} * 16;
        const std::uint64_t height = std::uint64_t{heightMapUnits} * 16 * (2 - frameMbsOnly);
        const std::uint64_t cutX = std::uint64_t{cropX} * (std::uint64_t{cropLeft} + cropRight);
        const std::uint64_t cutY = std::uint64_t{cropY} * (std::uint64_t{cropTop} + cropBottom);
        // Caps both dimensions at 1024 units and requires the crop to leave at least one pixel.
        if (widthMbs > 1024 || heightMapUnits > 1024 || cutX >= width || cutY >= height)
            return std::nullopt;
        return PictureSize{static_cast<std::uint32_t>(width - cutX),
                           static_cast<std::uint32_t>(height - cutY)};
    } catch (const BitReader::Exhausted&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<PictureSize> avcPictureSize(std::span<const std::uint8_t> record) {
    // configurationVersion, profile, compatibility, level, lengthSizeMinusOne, numOfSPS.
    constexpr std::size_t kFirstSpsLength = 6;
    // Needs version 1 and at least one SPS, counted in the low 5 bits of the sixth byte.
    if (record.size() < kFirstSpsLength + 2 || record[0] != 1 ||
        (record[kFirstSpsLength - 1] & 0x1F) == 0)
        return std::nullopt;
    const std::size_t length = loadU16(&record[kFirstSpsLength]);
    // The earlier size check ensures the subtraction cannot wrap; a zero-length SPS is refused.
    if (record.size() - kFirstSpsLength - 2 < length || length == 0)
        return std::nullopt;
    return parseSps(record.subspan(kFirstSpsLength + 2, length));
}

} // namespace tl::flv
