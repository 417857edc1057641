#pragma once

#include "flv/file.h"
#include "flv/header.h"
#include "flv/tag.h"

#include <span>

namespace tl::flv {

// Writes FLV structure to an OutputFile: the file header, then tags, each followed by a
// PreviousTagSize computed here rather than copied.
class TagWriter {
public:
    explicit TagWriter(OutputFile& out) : out_(out) {}

    std::uint64_t position() const { return out_.position(); }

    void writeFileHeader(const FileHeader& header);
    void writeTag(const TagHeader& header, std::span<const std::uint8_t> body);

    // For bodies too large to hold: `copyBody(OutputFile&)` must write exactly
    // header.dataSize bytes.
    template <class CopyBody> void writeTagStreamed(const TagHeader& header, CopyBody&& copyBody) {
        writeTagHeader(header);
        copyBody(out_);
        writeTrailer(header);
    }

private:
    void writeTagHeader(const TagHeader& header);
    void writeTrailer(const TagHeader& header);

    OutputFile& out_;
};

} // namespace tl::flv
