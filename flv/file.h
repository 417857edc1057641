#pragma once

// Plain file access for the FLV library: large buffered reads and writes, 64-bit offsets, and
// errors that name the file and say what the system reported.

#include "flv/byte_io.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace tl::flv {

namespace detail {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;
} // namespace detail

// Random-access reading through one window buffer. Sequential callers get reads of the window's
// size; a scan that only looks at tag headers uses a small window and so reads little.
class InputFile {
public:
    InputFile(std::filesystem::path path, std::size_t window);

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const { return size_; }
    std::size_t window() const { return buffer_.size(); }

    // The bytes [pos, pos + len); len must not exceed the window and the range must lie in the
    // file. The pointer stays valid until the next call.
    const std::uint8_t* view(std::uint64_t pos, std::size_t len);
    // Copies the bytes [pos, pos + len) out without moving the window: a glance ahead (at a
    // tag's trailer, say) must not make the bytes in between be read twice.
    void peek(std::uint64_t pos, std::uint8_t* out, std::size_t len);

private:
    std::size_t readAt(std::uint64_t pos, std::uint8_t* out, std::size_t len, std::size_t need);

    std::filesystem::path path_;
    detail::FileHandle file_;
    std::uint64_t size_ = 0;
    Bytes buffer_;
    std::uint64_t bufferPos_ = 0;
    std::size_t bufferLen_ = 0;
};

// Buffered writing at a movable position. Small pieces gather in a buffer; large ones go to the
// file straight from the caller's memory, which saves copying the bulk of a join once more.
// Every failure throws, so a full disk is never mistaken for a finished file. What is still
// buffered when the object dies without close() is dropped.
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
    void writeThrough(const std::uint8_t* data, std::size_t len);
    [[noreturn]] void fail(const char* what) const;

    std::filesystem::path path_;
    detail::FileHandle file_;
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
