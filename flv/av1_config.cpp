/*
 * Finds the sequence header OBU in an av1C record or in bare OBUs and reads the largest frame size
 * from it. av1PictureSize skips the four-byte record header when the first byte is the av1C
 * marker. It then walks the OBUs by their header byte and optional leb128 size, stepping over
 * every other type. The first sequence header OBU goes to parseSequenceHeader, which reads with a
 * BitReader and turns running out of bits into an empty result.
 */
#include "flv/av1_config.h"

#include "flv/bit_reader.h"

#include <optional>

namespace tl::flv {

namespace {

constexpr std::uint8_t kSequenceHeaderObu = 1;
// The first byte of an av1C: its marker bit and version 1.
constexpr std::uint8_t kRecordMarker = 0x81;
constexpr std::size_t kRecordHeader = 4;

// AV1's variable-length unsigned integer of the sequence header.
std::uint32_t uvlc(BitReader& r) {
    // Counts leading zeros and gives up at 32 by returning all ones. For example, bits 001 then 01
    // give 2 zeros and a value of 1 + 3 = 4.
    int zeros = 0;
    while (r.bit() == 0)
        if (++zeros >= 32)
            return 0xFFFFFFFF;
    return r.bits(zeros) + ((1u << zeros) - 1);
}

std::optional<PictureSize> parseSequenceHeader(std::span<const std::uint8_t> payload) {
    BitReader r(payload);
    try {
        // Fields are skipped in syntax order, so each skip lands on the next field; only the two
        // frame dimensions at the end are kept.
        r.skip(3); // seq_profile
        r.skip(1); // still_picture
        // When reduced_still_picture_header is set, only one level index follows: there is no
        // timing information and no operating-point list.
        if (r.bit()) {
            r.skip(5); // reduced_still_picture_header: seq_level_idx[0] alone
        } else {
            std::uint32_t bufferDelayBits = 0;
            bool decoderModel = false;
            if (r.bit()) {   // timing_info_present_flag
                r.skip(64);  // num_units_in_display_tick, time_scale
                if (r.bit()) // equal_picture_interval
                    uvlc(r);
                decoderModel = r.bit() != 0;
                if (decoderModel) {
                    // buffer_delay_length_minus_1, kept to size the delays of each operating point
                    // below.
                    bufferDelayBits = r.bits(5) + 1;
                    r.skip(32 + 5 + 5); // decoding tick, removal and presentation time lengths
                }
            }
            const bool initialDisplayDelay = r.bit() != 0;
            const std::uint32_t operatingPoints = r.bits(5) + 1;
            for (std::uint32_t i = 0; i < operatingPoints; ++i) {
                r.skip(12);        // operating_point_idc
                // The tier bit is present only for levels above 7.
                if (r.bits(5) > 7) // seq_level_idx
                    r.skip(1);     // seq_tier
                // decoder_model_present_for_this_op: two delays of bufferDelayBits each, plus one
                // flag.
                if (decoderModel && r.bit())
                    r.skip(2 * bufferDelayBits + 1); // both buffer delays, low_delay_mode_flag
                // initial_display_delay_present_for_this_op: skips the 4-bit delay.
                if (initialDisplayDelay && r.bit())
                    r.skip(4);
            }
        }
        // The field widths run from 1 to 16 bits, and the maxima are stored minus one. For
        // example, widthBits 11 with a stored 1919 gives 1920.
        const int widthBits = static_cast<int>(r.bits(4)) + 1;
        const int heightBits = static_cast<int>(r.bits(4)) + 1;
        const std::uint64_t width = std::uint64_t{r.bits(widthBits)} + 1;
        const std::uint64_t height = std::uint64_t{r.bits(heightBits)} + 1;
        return PictureSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    } catch (const BitReader::Exhausted&) {
        return std::nullopt;
    }
}

// leb128: seven bits a byte, least significant first; at most eight bytes.
std::optional<std::uint64_t> leb128(std::span<const std::uint8_t> bytes, std::size_t& pos) {
    // Returns empty when the bytes run out or eight bytes pass with the continuation bit still
    // set; pos moves past each byte read either way. For example, 0x96 0x01 gives 22 + (1 << 7) =
    // 150.
    std::uint64_t value = 0;
    for (int i = 0; i < 8 && pos < bytes.size(); ++i) {
        const std::uint8_t b = bytes[pos++];
        value |= std::uint64_t{b & 0x7Fu} << (7 * i);
        if (!(b & 0x80))
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<PictureSize> av1PictureSize(std::span<const std::uint8_t> record) {
    auto obus = record;
    // A record shorter than its header leaves no OBUs, so the result is empty.
    if (!record.empty() && record[0] == kRecordMarker)
        obus = record.subspan(std::min(record.size(), kRecordHeader));
    for (std::size_t pos = 0; pos < obus.size();) {
        // The OBU header holds the forbidden bit in bit 7, the type in bits 6-3, the extension
        // flag in bit 2 and the has-size flag in bit 1.
        const std::uint8_t header = obus[pos++];
        if (header & 0x80)
            return std::nullopt; // obu_forbidden_bit
        const std::uint8_t type = (header >> 3) & 0x0F;
        // The extension byte is skipped unread; pos may now pass the end, which the bounds check
        // below catches.
        if (header & 0x04)
            ++pos; // obu_extension_header
        // Without a size field, the OBU runs to the end of the data.
        std::uint64_t size = pos < obus.size() ? obus.size() - pos : 0;
        if (header & 0x02) {
            const auto given = leb128(obus, pos);
            if (!given)
                return std::nullopt;
            size = *given;
        }
        // Rejects a position or declared size beyond what remains, so the subspan stays in bounds.
        if (pos > obus.size() || size > obus.size() - pos)
            return std::nullopt;
        // Only the first sequence header is read; its result, even an empty one, is final, and
        // later OBUs are not tried.
        if (type == kSequenceHeaderObu)
            return parseSequenceHeader(obus.subspan(pos, static_cast<std::size_t>(size)));
        pos += static_cast<std::size_t>(size);
    }
    return std::nullopt;
}

} // namespace tl::flv
