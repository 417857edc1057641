#pragma once

#include "flv/byte_io.h"
#include "flv/diagnostic.h"
#include "flv/native_file.h"
#include "flv/overlay.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tl::flv {

// Random-access reading for a scan of tag headers: each read fetches `window` bytes or more,
// and a view that lies in what was read last costs nothing. Tags are found by skipping their
// bodies, so the bytes of a long body are never read here; the output copies them in large
// blocks (see OutputFile::copy). Where the reader keeps landing a short way past what it read
// last (small tags, or a system whose read calls cost as much as copying many bytes), each read
// is twice as long as the one before, up to 1 MiB: then one call covers many tags.
//
// `input` is the file's place in the list of inputs of the call that reads it, for the
// diagnostics of what is read from it.
class InputFile {
public:
    InputFile(std::filesystem::path path, std::size_t window,
              std::optional<std::size_t> input = std::nullopt);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::optional<std::size_t> input() const { return input_; }
    // A diagnostic of `code` about this file, at `offset` in it where one applies.
    Diagnostic about(Code code, std::optional<std::uint64_t> offset = std::nullopt) const;
    std::uint64_t size() const { return size_; }
    std::size_t window() const { return window_; }
    // Reads the file from here on as if it ended at `end` (when that is sooner).
    void endAt(std::uint64_t end);
    // Reads `bytes` at `pos` from here on, in place of the file's own; so do the copies made
    // from it (see CopyRange).
    void replace(std::uint64_t pos, Bytes bytes);

    // The bytes [pos, pos + len); the range must lie in the file. The pointer stays valid until
    // the next view.
    const std::uint8_t* view(std::uint64_t pos, std::size_t len);
    // Copies the bytes [pos, pos + len) out and leaves the last view valid. A glance ahead (at a
    // tag's trailer, say) reads into a second block, which then serves the view of what follows
    // it, usually the next tag.
    void peek(std::uint64_t pos, std::uint8_t* out, std::size_t len);

private:
    // Bytes read from the file, and where from.
    struct Block {
        Bytes bytes;
        std::uint64_t pos = 0;
        std::size_t len = 0;

        bool holds(std::uint64_t at, std::size_t n) const {
            return at >= pos && at - pos <= len && n <= len - (at - pos);
        }
        const std::uint8_t* at(std::uint64_t where) const { return bytes.data() + (where - pos); }
    };

    // Reads [pos, pos + len), or more, into `block`.
    void fill(Block& block, std::uint64_t pos, std::size_t len);
    // Whether `pos` lies in or a short way past a block: reading on to it costs less than a call.
    bool nearRead(std::uint64_t pos) const;
    [[noreturn]] void fail(std::optional<std::uint64_t> pos, const std::string& reason) const;
    // The bytes [pos, pos + len) if they have been read already, else null.
    const std::uint8_t* held(std::uint64_t pos, std::size_t len) const;

    friend class CopyRange; // copies from the open file

    std::filesystem::path path_;
    std::optional<std::size_t> input_;
    // Shared with the copies still pending from it, which may outlive this object.
    std::shared_ptr<const detail::NativeFile> file_;
    std::shared_ptr<const Overlay> overlay_; // none: the file's bytes are read as they are
    std::uint64_t size_ = 0;
    std::size_t window_;
    // The least a read fetches now: the window, doubled at each read that lands near the last.
    std::size_t reach_;
    Block current_; // what the last view points into
    // What the last glance ahead read: a tag's trailer, and after it usually the next tags.
    Block ahead_;
};

} // namespace tl::flv
