#include "flv/output_file.h"

#include "flv/copy_in_turns.h"
#include "flv/error.h"
#include "flv/file_os.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace tl::flv {

namespace {

// Copied bytes are read into a buffer and their new tag headers put over them there, so a tag
// costs no call of its own: writes of a buffer's size cost the kernel far less than one per
// tag, and a buffer this small stays in the processor's cache, so the copy into it is nearly
// free. Copying inside the kernel (copy_file_range) measured slower on ext4 and no faster on
// tmpfs, where the new headers then each need a write of their own.
//
// Written bytes and short ranges go through this buffer; larger buffers measured slower.
constexpr std::size_t kWriteBuffer = std::size_t{256} << 10;
// A long range is copied by two workers in turns (copy_in_turns.h), so that reading the input
// costs the writing almost nothing: a join on tmpfs, where nothing else hides it, measured about
// a tenth faster for the same processor time. Blocks of this size measured best; smaller ones
// pay for more hand-overs, larger ones no longer stay in the cache. Shorter ranges are not worth
// the second thread's start.
constexpr std::size_t kTurnBlock = std::size_t{1} << 20;
constexpr std::uint64_t kCopyInTurnsFrom = 4 * kTurnBlock;

} // namespace

void refuseSpecialFile(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw Error({.code = Code::NotRegularFile,
                     .output = true,
                     .path = path,
                     .kind = kindOf(status.type())});
}

OutputFile::OutputFile(std::filesystem::path path, Mode mode, std::filesystem::path named)
    : path_(std::move(path)), named_(named.empty() ? path_ : std::move(named)),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kWriteBuffer)) {
    errno = 0;
    // A new file refuses to reuse an existing one, so two runs never write into each other's
    // output.
    file_ = detail::NativeFile(os::openFile(path_, true, mode == Mode::CreateNew));
    if (!file_)
        fail();
}

void OutputFile::fail() const {
    std::string reason = os::systemReason(); // before anything else can change it
    throw Error(
        {.code = Code::CannotWrite, .output = true, .path = named_, .reason = std::move(reason)});
}

void OutputFile::flushBuffer() {
    errno = 0;
    if (!os::writeAt(file_.get(), bufferPos_, buffer_.get(), buffered_))
        fail();
    bufferPos_ += buffered_;
    buffered_ = 0;
}

void OutputFile::write(const std::uint8_t* data, std::size_t len) {
    flushRange();
    while (len > 0) {
        const std::size_t n = std::min(len, kWriteBuffer - buffered_);
        std::copy_n(data, n, buffer_.get() + buffered_);
        buffered_ += n;
        data += n;
        len -= n;
        if (buffered_ == kWriteBuffer)
            flushBuffer();
    }
}

void OutputFile::append(InputFile& from, std::uint64_t pos, std::uint64_t len,
                        std::span<const std::uint8_t> head) {
    if (!range_.continues(from, pos)) {
        flushRange();
        range_ = CopyRange(from, pos);
    }
    range_.extend(len, head);
}

void OutputFile::copy(CopyRange range) {
    flushRange();
    range_ = std::move(range);
}

void OutputFile::flushRange() {
    if (range_.size() == 0)
        return;
    const CopyRange range = std::exchange(range_, CopyRange{});
    if (range.size() >= kCopyInTurnsFrom) {
        flushBuffer();
        if (!turnBuffers_)
            turnBuffers_ = std::make_unique_for_overwrite<std::uint8_t[]>(2 * kTurnBlock);
        const std::span<std::uint8_t> buffers(turnBuffers_.get(), 2 * kTurnBlock);
        copyInTurns(range, bufferPos_, buffers.first(kTurnBlock), buffers.last(kTurnBlock),
                    [this](std::uint64_t pos, std::span<const std::uint8_t> block) {
                        errno = 0;
                        if (!os::writeAt(file_.get(), pos, block.data(), block.size()))
                            fail();
                    });
        bufferPos_ += range.size();
        return;
    }
    for (std::uint64_t done = 0; done < range.size();) {
        const auto n = static_cast<std::size_t>(
            std::min<std::uint64_t>(range.size() - done, kWriteBuffer - buffered_));
        range.read(done, buffer_.get() + buffered_, n);
        buffered_ += n;
        done += n;
        if (buffered_ == kWriteBuffer)
            flushBuffer();
    }
}

void OutputFile::seek(std::uint64_t pos) {
    flush();
    bufferPos_ = pos;
}

void OutputFile::flush() {
    flushRange();
    flushBuffer();
}

void OutputFile::truncate(std::uint64_t size) {
    flush();
    errno = 0;
    if (!os::truncate(file_.get(), size))
        fail();
}

void OutputFile::discard() {
    range_ = CopyRange{};
    buffered_ = 0;
}

void OutputFile::close() {
    flush();
    errno = 0;
    if (!file_.reset())
        fail();
}

} // namespace tl::flv
