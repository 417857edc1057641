#pragma once

#include "flv/byte_io.h"
#include "flv/input_file.h"
#include "flv/native_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tl::flv {

// Bytes of one input to be copied in one piece, some of them replaced: a run of tags with new
// headers over their own.
class CopyRange {
public:
    CopyRange() = default;
    // An empty range that starts at `pos` of `from`.
    CopyRange(const InputFile& from, std::uint64_t pos);

    std::uint64_t size() const { return len_; }
    std::uint64_t position() const { return pos_; }
    // Whether bytes at `pos` of `from` can join this range.
    bool continues(const InputFile& from, std::uint64_t pos) const;
    // Adds the next `len` bytes, the first of them replaced by `head` (at most 255 bytes).
    void extend(std::uint64_t len, std::span<const std::uint8_t> head);
    // The bytes are read from `from` from now on, which must be the same input, opened anew
    // (its bytes replaced as they were in the file the range was made from); null: from nowhere
    // yet (the range holds no open file meanwhile).
    void readFrom(const InputFile* from);
    // The memory the range holds.
    std::size_t footprint() const;

    // Reads the range's bytes [offset, offset + len) into `out`, the replaced ones as replaced.
    // Safe to call from another thread than the one that owns the range.
    void read(std::uint64_t offset, std::uint8_t* out, std::size_t len) const;

private:
    // Bytes that replace some of the range's: patchBytes_[offset, offset + len) in place of
    // the range's [at, at + len).
    struct Patch {
        std::uint64_t at = 0;
        std::uint32_t offset = 0;
        std::uint8_t len = 0;
    };

    std::shared_ptr<const detail::NativeFile> file_;
    std::shared_ptr<const Overlay> overlay_; // of the file the range was made from
    std::filesystem::path path_;
    std::optional<std::size_t> input_;
    std::uint64_t pos_ = 0;
    std::uint64_t len_ = 0;
    std::vector<Patch> patches_; // in order, none overlapping
    Bytes patchBytes_;
};

} // namespace tl::flv
