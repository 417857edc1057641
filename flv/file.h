#pragma once

// Plain file access for the FLV library: large buffered reads and writes, 64-bit offsets, and
// errors that name the file and say what the system reported.

#include "flv/byte_io.h"
#include "flv/error.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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

// Random-access reading through a memory map of one window of the file at a time. A view is a
// pointer into the page cache, so the bytes are copied once, into the output, and only the
// window's pages are held. `window` is the longest view a caller asks for; the map covers at
// least that much and slides along the file as the views do.
class InputFile {
public:
    InputFile(std::filesystem::path path, std::size_t window);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const { return size_; }
    std::size_t window() const { return window_; }

    // The bytes [pos, pos + len); the range must lie in the file. The pointer stays valid until
    // the next call.
    const std::uint8_t* view(std::uint64_t pos, std::size_t len);
    // Copies the bytes [pos, pos + len) out without moving the window: a glance ahead (at a
    // tag's trailer, say) must not make the bytes in between be read twice.
    void peek(std::uint64_t pos, std::uint8_t* out, std::size_t len);

private:
    bool mapped(std::uint64_t pos, std::size_t len) const {
        return pos >= mapPos_ && pos - mapPos_ <= mapLen_ && len <= mapLen_ - (pos - mapPos_);
    }
    void remap(std::uint64_t pos, std::size_t len);
    void unmap();
    // Throws when the file was cut short under the map, so zeros stand where its bytes were.
    void failIfCutShort() const;
    // Remembers that the file was cut short, for the output that copied from it to fail.
    void noteCutShort();
    // The file's size as it is now, which may differ from size() if it was changed meanwhile.
    std::uint64_t sizeNow() const;
    [[noreturn]] void fail(const std::string& reason) const;

    std::filesystem::path path_;
    detail::NativeFile file_;
    std::uint64_t size_ = 0;
    std::size_t window_;
    const std::uint8_t* map_ = nullptr;
    std::uint64_t mapPos_ = 0;
    std::size_t mapLen_ = 0;
    int watch_ = -1; // the map's entry among those a bus error is checked against
    bool cutShort_ = false;
};

// Buffered writing at a movable position: the bytes reach the file in large writes whatever the
// size of the pieces. Every failure throws, so a full disk is never mistaken for a finished
// file. What is still buffered when the object dies without close() is dropped. close() also
// fails when an input was cut short while this file was open: what came from the lost part of
// it is not the input's content.
class OutputFile {
public:
    enum class Mode { CreateNew, Update };
    OutputFile(std::filesystem::path path, Mode mode);

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t position() const { return position_; }

    void write(const std::uint8_t* data, std::size_t len);
    void write(const Bytes& data) { write(data.data(), data.size()); }
    void seek(std::uint64_t pos);
    // Flushes and closes; the file is complete on disk as far as this process can tell.
    void close();

private:
    void flushBuffer();
    [[noreturn]] void fail(const char* what) const;

    std::filesystem::path path_;
    detail::NativeFile file_;
    Bytes buffer_;
    std::uint64_t position_ = 0;
    std::uint64_t inputsCutShort_; // the count of inputs found cut short, at opening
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
    // Closes the file and renames it over the target.
    void commit();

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
