#pragma once

#include "flv/diagnostic.h"
#include "flv/header.h"
#include "flv/input_file.h"
#include "flv/tag.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace tl::flv {

// The smallest read of an input that is scanned for its tags. Only headers and the first bytes
// of bodies are read where bodies are long (they are copied in large blocks when the output is
// written), and a read this size usually holds the trailer of a video frame, the audio tags
// after it and the next frame's header. Where tags lie close together, reads grow (see
// InputFile).
inline constexpr std::size_t kScanWindow = 1024;

struct Tag {
    TagHeader header;
    std::uint64_t position = 0; // of the tag header in its file

    std::uint64_t bodyPosition() const { return position + TagHeader::kSize; }
};

// The body of `tag`, whole, into `out`.
void readBody(InputFile& file, const Tag& tag, Bytes& out);

// Streams the tags of one FLV file. Sizes are never trusted: a tag counts only when it fits in
// the file, and when its PreviousTagSize disagrees, only when a tag or the end follows it. A
// tag of a type other than audio, video and script data counts only with a matching trailer.
// Damage is stepped over: the reader searches for the next tag whose header is plausible and
// whose PreviousTagSize matches, reports how many bytes it skipped, and drops a cut-off tail.
class TagReader {
public:
    // Reads the file header; throws Error when the file is empty or not FLV at all.
    TagReader(InputFile& file, WarningSink warn);

    const FileHeader& fileHeader() const { return header_; }
    InputFile& file() { return file_; }

    // The next good tag; false at the end of the usable data.
    bool next(Tag& tag);
    // Goes on reading at `position`, where next() found a tag before.
    void seek(std::uint64_t position) { pos_ = position; }

    // The first min(n, data size) body bytes; n must not exceed the file's window.
    std::span<const std::uint8_t> bodyPrefix(const Tag& tag, std::size_t n);
    void readBody(const Tag& tag, Bytes& out) { flv::readBody(file_, tag, out); }

    // Bytes of damage and cut-off tail skipped so far.
    std::uint64_t droppedBytes() const { return dropped_; }

private:
    bool headerAt(std::uint64_t pos, TagHeader& header);
    // The same without moving the read window, for a look ahead.
    bool glanceHeaderAt(std::uint64_t pos);
    bool trustedTagAt(std::uint64_t pos);
    std::uint32_t trailerAt(std::uint64_t pos);
    std::uint64_t resync(std::uint64_t from);

    InputFile& file_;
    WarningSink warn_;
    FileHeader header_;
    std::uint64_t pos_ = 0;
    std::uint64_t dropped_ = 0;
    bool warnedTrailer_ = false;
};

} // namespace tl::flv
