#include "flv/writer.h"

#include <array>

namespace tl::flv {

void TagWriter::writeFileHeader(const FileHeader& header) {
    Bytes bytes;
    header.serialize(bytes);
    out_.write(bytes);
}

void TagWriter::writeTag(const TagHeader& header, std::span<const std::uint8_t> body) {
    writeTagHeader(header);
    out_.write(body.data(), body.size());
    writeTrailer(header);
}

void TagWriter::writeTagHeader(const TagHeader& header) {
    std::array<std::uint8_t, TagHeader::kSize> bytes{};
    TagHeader clean = header;
    clean.streamId = 0; // always zero in a well-formed file
    clean.serialize(bytes.data());
    out_.write(bytes.data(), bytes.size());
}

void TagWriter::writeTrailer(const TagHeader& header) {
    std::array<std::uint8_t, TagHeader::kTrailerSize> bytes{};
    storeU32(bytes.data(), static_cast<std::uint32_t>(TagHeader::kSize + header.dataSize));
    out_.write(bytes.data(), bytes.size());
}

} // namespace tl::flv
