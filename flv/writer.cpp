/*
 * Writes the file header and tags to a TagOutput. writeTag frames a body it is given, while
 * copyTag reuses input bytes: it copies the stored tag as one range when its trailer matches the
 * computed one, and otherwise copies only the body between new header and trailer. Both build
 * their frame with frameOf, which zeroes the stream id and computes the trailer.
 */
#include "flv/writer.h"

#include "flv/error.h"

#include <algorithm>
#include <array>

namespace tl::flv {

namespace {

using TagFrame = std::array<std::uint8_t, TagHeader::kSize + TagHeader::kTrailerSize>;

// The bytes a tag has around its body: its header, and its PreviousTagSize after the body.
TagFrame frameOf(const TagHeader& header) {
    TagFrame frame{};
    TagHeader clean = header;
    clean.streamId = 0; // always zero in a well-formed file
    clean.serialize(frame.data());
    // PreviousTagSize is 11 plus the body size, for example 111 for a 100-byte body.
    storeU32(frame.data() + TagHeader::kSize,
             static_cast<std::uint32_t>(TagHeader::kSize + header.dataSize));
    return frame;
}

} // namespace

void TagWriter::writeFileHeader(const FileHeader& header) {
    Bytes bytes;
    header.serialize(bytes);
    out_.write(bytes);
}

void TagWriter::writeTag(const TagHeader& header, std::span<const std::uint8_t> body) {
    // Checked before narrowing, so an oversized body throws instead of wrapping the 24-bit size
    // field.
    if (body.size() > TagHeader::kMaxDataSize)
        throw Error(
            {.code = Code::TagTooLarge, .output = true, .path = output_, .count = body.size()});
    TagHeader sized = header;
    sized.dataSize = static_cast<std::uint32_t>(body.size());
    const TagFrame frame = frameOf(sized);
    out_.write(frame.data(), TagHeader::kSize);
    out_.write(body.data(), body.size());
    out_.write(frame.data() + TagHeader::kSize, TagHeader::kTrailerSize);
}

void TagWriter::copyTag(const TagHeader& header, InputFile& from, std::uint64_t pos) {
    const TagFrame frame = frameOf(header);
    const std::uint64_t bodyPos = pos + TagHeader::kSize;
    // Only a tag lying wholly in the input, trailer included, can be compared with its stored
    // bytes.
    if (from.size() - pos >= header.totalSize()) {
        TagFrame stored;
        from.peek(pos, stored.data(), TagHeader::kSize);
        from.peek(bodyPos + header.dataSize, stored.data() + TagHeader::kSize,
                  TagHeader::kTrailerSize);
        const auto trailer = frame.begin() + TagHeader::kSize;
        if (std::equal(trailer, frame.end(), stored.begin() + TagHeader::kSize)) {
            // Usually only the timestamp differs: the tag stays part of one range, with its
            // header replaced.
            const bool sameHeader = std::equal(frame.begin(), trailer, stored.begin());
            // An identical header passes no head, leaving the copied range as it is.
            out_.copy(from, pos, header.totalSize(),
                      sameHeader ? std::span<const std::uint8_t>{}
                                 : std::span<const std::uint8_t>(frame.data(), TagHeader::kSize));
            return;
        }
    }
    // A tag cut short or with a differing stored trailer gets a new header and trailer around its
    // copied body.
    out_.write(frame.data(), TagHeader::kSize);
    out_.copy(from, bodyPos, header.dataSize);
    out_.write(frame.data() + TagHeader::kSize, TagHeader::kTrailerSize);
}

} // namespace tl::flv
