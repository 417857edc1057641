#pragma once

// Plain file access for the FLV library: large buffered reads and writes, 64-bit offsets, and
// errors that name the file and say what the system reported.

#include "flv/byte_io.h"

#include <cstdint>
#include <filesystem>
#include <memory>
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
};

// Buffered writing at a movable position: the bytes reach the file in large writes whatever the
// size of the pieces. Every failure throws, so a full disk is never mistaken for a finished
// file. What is still buffered when the object dies without close() is dropped.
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
};

// A new file written beside its final place and renamed into it only when complete, so a
// reader of the final path never sees half a file. Removed again unless committed.
class PendingFile {
public:
    explicit PendingFile(const std::filesystem::path& target);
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
    bool committed_ = false;
};

// Cuts a file back to `size` bytes.
void truncateFile(const std::filesystem::path& path, std::uint64_t size);

} // namespace tl::flv
