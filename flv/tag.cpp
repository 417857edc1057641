/*
 * Reads and writes the 11-byte tag header: byte 0 holds the filter bit and 5-bit type, followed by
 * 24-bit fields for size, the timestamp's lower bits with byte 7 above them, and the stream id.
 */
#include "flv/tag.h"

namespace tl::flv {

namespace {
constexpr std::uint8_t kFilterBit = 0x20;
constexpr std::uint8_t kTypeMask = 0x1F;
} // namespace

TagHeader TagHeader::parse(std::span<const std::uint8_t, kSize> bytes) {
    TagHeader header;
    header.type = bytes[0] & kTypeMask;
    header.filtered = (bytes[0] & kFilterBit) != 0;
    header.dataSize = loadU24(&bytes[1]);
    // Byte 7 supplies the top 8 bits, so low bytes 000005 with byte 7 of 1 give 0x01000005.
    header.timestamp = loadU24(&bytes[4]) | std::uint32_t{bytes[7]} << 24;
    header.streamId = loadU24(&bytes[8]);
    return header;
}

void TagHeader::serialize(std::uint8_t* out) const {
    // Masking the type keeps a value above 31 out of the filter and reserved bits.
    out[0] = static_cast<std::uint8_t>((filtered ? kFilterBit : 0) | (type & kTypeMask));
    storeU24(out + 1, dataSize);
    storeU24(out + 4, timestamp & 0xFFFFFF);
    out[7] = static_cast<std::uint8_t>(timestamp >> 24);
    storeU24(out + 8, streamId);
}

} // namespace tl::flv
