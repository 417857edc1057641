#include "flv/reader.h"

#include "flv/error.h"

#include <algorithm>

namespace tl::flv {

namespace {
constexpr std::uint64_t kNotFound = ~std::uint64_t{0};
}

TagReader::TagReader(InputFile& file, WarningSink warn) : file_(file), warn_(std::move(warn)) {
    if (file_.size() == 0)
        throw Error(file_.about(Code::Empty));
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(file_.size(), FileHeader::kSize));
    const auto header = FileHeader::parse({file_.view(0, n), n});
    if (!header)
        throw Error(file_.about(Code::NotFlv));
    header_ = *header;
    // The header may be followed by bytes of its own; the first tag comes after them and after
    // PreviousTagSize0.
    pos_ = std::min<std::uint64_t>(file_.size(), std::uint64_t{header_.dataOffset} + 4);
}

namespace {

// A header that could be real: reserved bits clear, a body that fits in `room`.
bool plausible(const std::uint8_t* bytes, std::uint64_t room, TagHeader& header) {
    header =
        TagHeader::parse(std::span<const std::uint8_t, TagHeader::kSize>(bytes, TagHeader::kSize));
    return TagHeader::reservedBits(bytes[0]) == 0 && room - TagHeader::kSize >= header.dataSize;
}

} // namespace

bool TagReader::headerAt(std::uint64_t pos, TagHeader& header) {
    return file_.size() - pos >= TagHeader::kSize &&
           plausible(file_.view(pos, TagHeader::kSize), file_.size() - pos, header);
}

bool TagReader::glanceHeaderAt(std::uint64_t pos) {
    std::uint8_t bytes[TagHeader::kSize];
    TagHeader header;
    if (file_.size() - pos < TagHeader::kSize)
        return false;
    file_.peek(pos, bytes, sizeof bytes);
    return plausible(bytes, file_.size() - pos, header) && header.isKnownType();
}

// A tag we can resynchronise on: plausible header, stream id zero, and a matching trailer.
bool TagReader::trustedTagAt(std::uint64_t pos) {
    TagHeader header;
    if (!headerAt(pos, header) || !header.isKnownType() || header.streamId != 0 ||
        file_.size() - pos < header.totalSize())
        return false;
    return trailerAt(pos + TagHeader::kSize + header.dataSize) ==
           TagHeader::kSize + header.dataSize;
}

std::uint32_t TagReader::trailerAt(std::uint64_t pos) {
    std::uint8_t bytes[4];
    file_.peek(pos, bytes, sizeof bytes);
    return loadU32(bytes);
}

std::uint64_t TagReader::resync(std::uint64_t from) {
    for (std::uint64_t pos = from; file_.size() - pos >= TagHeader::kSize + 4; ++pos) {
        // Cheap filter first: the type byte, before reading anything further away. A byte with
        // the filter or reserved bits set is no plain tag of a known kind.
        if (TagHeader::isKnownType(*file_.view(pos, 1)) && trustedTagAt(pos))
            return pos;
    }
    return kNotFound;
}

bool TagReader::next(Tag& tag) {
    while (pos_ < file_.size()) {
        TagHeader header;
        if (headerAt(pos_, header)) {
            const std::uint64_t end = pos_ + TagHeader::kSize + header.dataSize;
            const std::uint64_t left = file_.size() - end;
            const bool matches = left >= 4 && trailerAt(end) == TagHeader::kSize + header.dataSize;
            bool good = true;
            if (!header.isKnownType()) {
                // A kind of tag we do not know passes through, but only on its trailer's word.
                good = matches;
            } else if (left >= 4 && !matches) {
                // Some writers count PreviousTagSize differently; what follows decides whether
                // this tag's size can be believed.
                good = left == 4 || glanceHeaderAt(end + 4);
                if (good && !warnedTrailer_) {
                    warnedTrailer_ = true;
                    warn_(file_.about(Code::TagSizesRewritten, pos_));
                }
            }
            if (good) {
                tag.header = header;
                tag.position = pos_;
                // A trailer cut short by the end of the file is simply rewritten.
                pos_ = end + std::min<std::uint64_t>(left, 4);
                return true;
            }
        }
        const std::uint64_t resumed = resync(pos_ + 1);
        if (resumed == kNotFound) {
            const std::uint64_t lost = file_.size() - pos_;
            dropped_ += lost;
            Diagnostic cutOff = file_.about(Code::CutOffTail, pos_);
            cutOff.count = lost;
            warn_(cutOff);
            pos_ = file_.size();
            return false;
        }
        dropped_ += resumed - pos_;
        Diagnostic damaged = file_.about(Code::DamagedBytes, pos_);
        damaged.count = resumed - pos_;
        warn_(damaged);
        pos_ = resumed;
    }
    return false;
}

std::span<const std::uint8_t> TagReader::bodyPrefix(const Tag& tag, std::size_t n) {
    n = std::min<std::size_t>(n, tag.header.dataSize);
    return {file_.view(tag.bodyPosition(), n), n};
}

void readBody(InputFile& file, const Tag& tag, Bytes& out) {
    // In one read, not window by window: script data runs to megabytes.
    out.resize(tag.header.dataSize);
    file.peek(tag.bodyPosition(), out.data(), out.size());
}

} // namespace tl::flv
