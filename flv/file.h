#pragma once

// Plain file access for the FLV library: large buffered reads and writes, 64-bit offsets, and
// errors that name the file and say what the system reported.

#include "flv/byte_io.h"
#include "flv/error.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tl::flv {

namespace detail {
// An open file of the operating system, closed when it goes.
class NativeFile {
public:
    NativeFile() = default;
    explicit NativeFile(std::intptr_t handle) : handle_(handle) {}
    ~NativeFile() { reset(); }
    NativeFile(NativeFile&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
    NativeFile& operator=(NativeFile&& other) noexcept;

    explicit operator bool() const { return handle_ != kNone; }
    std::intptr_t get() const { return handle_; }
    // Closes; false when the system reports a failure (a write it could not finish, say).
    bool reset();

    static constexpr std::intptr_t kNone = -1;

private:
    std::intptr_t handle_ = kNone;
};
} // namespace detail

// Random-access reading for a scan of tag headers: each read fetches `window` bytes or more,
// and a view that lies in what was read last costs nothing. Tags are found by skipping their
// bodies, so the bytes in between are never read here; the output copies them in large blocks
// (see OutputFile::copy).
class InputFile {
public:
    InputFile(std::filesystem::path path, std::size_t window);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const { return size_; }
    std::size_t window() const { return window_; }
    // Reads the file from here on as if it ended at `end` (when that is sooner).
    void endAt(std::uint64_t end);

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
    [[noreturn]] void fail(const std::string& reason) const;
    // The bytes [pos, pos + len) if they have been read already, else null.
    const std::uint8_t* held(std::uint64_t pos, std::size_t len) const;

    friend class CopyRange; // copies from the open file

    std::filesystem::path path_;
    // Shared with the copies still pending from it, which may outlive this object.
    std::shared_ptr<const detail::NativeFile> file_;
    std::uint64_t size_ = 0;
    std::size_t window_;
    Block current_; // what the last view points into
    // What the last glance ahead read: a tag's trailer, and after it usually the next tags.
    Block ahead_;
};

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
    // The bytes are read from `from` from now on, which must be the same input, opened anew;
    // null: from nowhere yet (the range holds no open file meanwhile).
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
    std::filesystem::path path_;
    std::uint64_t pos_ = 0;
    std::uint64_t len_ = 0;
    std::vector<Patch> patches_; // in order, none overlapping
    Bytes patchBytes_;
};

// Where a TagWriter's bytes go, in order: a file, or a record of what to write into one.
class TagOutput {
public:
    virtual ~TagOutput() = default;
    virtual std::uint64_t position() const = 0;
    virtual void write(const std::uint8_t* data, std::size_t len) = 0;
    void write(const Bytes& data) { write(data.data(), data.size()); }
    // Appends the bytes [pos, pos + len) of `from`, which must lie in it, with the first of them
    // replaced by `head` (at most kMaxHead bytes).
    void copy(InputFile& from, std::uint64_t pos, std::uint64_t len,
              std::span<const std::uint8_t> head = {});
    static constexpr std::size_t kMaxHead = 16;

protected:
    // copy() with its arguments checked and len > 0.
    virtual void append(InputFile& from, std::uint64_t pos, std::uint64_t len,
                        std::span<const std::uint8_t> head) = 0;
};

// Buffered writing at a movable position: the bytes reach the file in large writes whatever the
// size of the pieces. Every failure throws, so a full disk is never mistaken for a finished
// file. What is still buffered or waiting to be copied when the object dies without close() is
// dropped.
class OutputFile final : public TagOutput {
public:
    enum class Mode { CreateNew, Update };
    OutputFile(std::filesystem::path path, Mode mode);

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t position() const override { return bufferPos_ + buffered_ + range_.size(); }

    using TagOutput::write;
    void write(const std::uint8_t* data, std::size_t len) override;
    // A range that continues the one before is merged with it: a run of tags is read and
    // written in large blocks, with their new headers put over their own in between.
    using TagOutput::copy;
    // Appends a range made beforehand; it must read from an open input.
    void copy(CopyRange range);
    void seek(std::uint64_t pos);
    // Flushes and closes; the file is complete on disk as far as this process can tell.
    void close();

private:
    void append(InputFile& from, std::uint64_t pos, std::uint64_t len,
                std::span<const std::uint8_t> head) override;
    void flushBuffer();
    // Reads the range into the buffer, writing it out as it fills.
    void flushRange();
    [[noreturn]] void fail(const char* what) const;

    std::filesystem::path path_;
    detail::NativeFile file_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::unique_ptr<std::uint8_t[]> turnBuffers_; // for long ranges, made at the first
    std::size_t buffered_ = 0;
    std::uint64_t bufferPos_ = 0; // where the buffer's first byte goes in the file
    CopyRange range_;             // follows the buffered bytes
};

// An exclusive lock on a file, held for as long as the object lives; other runs that want it
// wait. It never keeps anyone from reading or writing the file, only from locking it too.
class FileLock {
public:
    // Waits up to `wait` for the run holding the lock, calling `waiting` now and then (it may
    // throw to give up). When `path` is replaced meanwhile (a run that rewrote it), the lock is
    // taken on the file that is there now.
    FileLock(const std::filesystem::path& path, std::chrono::milliseconds wait,
             const std::function<void()>& waiting);
    // The lock if nobody holds it; empty otherwise, and when the file is gone.
    static std::optional<FileLock> tryLock(const std::filesystem::path& path);
    // Gives the lock up before the object goes.
    void release();

private:
    FileLock() = default;
    // False when someone else holds the lock or `path` no longer names the file locked.
    bool take(const std::filesystem::path& path);

    detail::NativeFile file_;
};

// A new file written beside its final place and renamed into it only when complete, so a
// reader of the final path never sees half a file. Removed again unless committed.
//
// A symbolic link as the target is followed: the file it names is replaced and the link stays.
// The result keeps the permissions (and, where the system lets us, the owner) of the file it
// replaces. Part files that a killed run left beside the target are recognised by their name
// and by the lock their writer no longer holds, and removed with a warning.
class PendingFile {
public:
    PendingFile(const std::filesystem::path& target, const WarningSink& warn);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    OutputFile& file() { return *file_; }
    // Closes the file and renames it over the target. `targetLock`, the caller's lock on the
    // target if it holds one, may have to be given up first: some systems cannot replace a
    // file that is open.
    void commit(FileLock* targetLock = nullptr);

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    std::unique_ptr<OutputFile> file_;
    std::optional<FileLock> lock_; // tells a later run that this part file is still being written
    bool committed_ = false;
};

// Cuts a file back to `size` bytes.
void truncateFile(const std::filesystem::path& path, std::uint64_t size);

// Throws Error unless `path` is missing or names a regular file (after following links):
// writing over a device or a pipe would destroy it or never end.
void refuseSpecialFile(const std::filesystem::path& path);

} // namespace tl::flv
