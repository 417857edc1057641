#pragma once

#include "flv/copy_range.h"
#include "flv/input_file.h"
#include "flv/native_file.h"
#include "flv/tag_output.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace tl::flv {

// Buffered writing at a movable position: the bytes reach the file in large writes whatever the
// size of the pieces. Every failure throws, so a full disk is never mistaken for a finished
// file. What is still buffered or waiting to be copied when the object dies without close() is
// dropped.
class OutputFile final : public TagOutput {
public:
    enum class Mode { CreateNew, Update };
    // `named`: the file its diagnostics name, when not `path` (a part file's final name).
    OutputFile(std::filesystem::path path, Mode mode, std::filesystem::path named = {});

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
    // Hands everything written and copied so far to the file.
    void flush();
    // Cuts the file back to `size` bytes, after flushing.
    void truncate(std::uint64_t size);
    // Drops what is still buffered or waiting to be copied: after a failure, before the file is
    // put back as it was.
    void discard();
    // Flushes and closes; the file is complete on disk as far as this process can tell.
    void close();

private:
    void append(InputFile& from, std::uint64_t pos, std::uint64_t len,
                std::span<const std::uint8_t> head) override;
    void flushBuffer();
    // Reads the range into the buffer, writing it out as it fills.
    void flushRange();
    [[noreturn]] void fail() const;

    std::filesystem::path path_;
    std::filesystem::path named_;
    detail::NativeFile file_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::unique_ptr<std::uint8_t[]> turnBuffers_; // for long ranges, made at the first
    std::size_t buffered_ = 0;
    std::uint64_t bufferPos_ = 0; // where the buffer's first byte goes in the file
    CopyRange range_;             // follows the buffered bytes
};

// Throws Error unless `path` is missing or names a regular file (after following links):
// writing over a device or a pipe would destroy it or never end.
void refuseSpecialFile(const std::filesystem::path& path);

} // namespace tl::flv
