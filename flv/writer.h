#pragma once

#include "flv/header.h"
#include "flv/input_file.h"
#include "flv/tag.h"
#include "flv/tag_output.h"

#include <filesystem>
#include <span>
#include <utility>

namespace tl::flv {

// Writes FLV structure to a TagOutput: the file header, then tags, each followed by a
// PreviousTagSize computed here; an input's own is kept only where it says the same.
class TagWriter {
public:
    // `output`: the file its diagnostics name, that `out` is or will be written into.
    TagWriter(TagOutput& out, std::filesystem::path output)
        : out_(out), output_(std::move(output)) {}

    std::uint64_t position() const { return out_.position(); }

    void writeFileHeader(const FileHeader& header);
    // Writes `header` with the size of `body`; throws Error (TagTooLarge) when that is more
    // than the size field holds.
    void writeTag(const TagHeader& header, std::span<const std::uint8_t> body);

    // Writes the tag of `from` at `pos` with `header` in place of its own. Where the input's
    // PreviousTagSize is already right, the whole tag is one range of the input with a new
    // header over it, so a run of tags is copied in one piece.
    void copyTag(const TagHeader& header, InputFile& from, std::uint64_t pos);

private:
    TagOutput& out_;
    std::filesystem::path output_;
};

} // namespace tl::flv
