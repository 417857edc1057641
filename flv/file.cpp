#include "flv/file.h"

#include "flv/copy_in_turns.h"
#include "flv/error.h"
#include "flv/file_os.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>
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

// What replaces parts of a range waits in memory until the range is copied; past this much the
// range is cut short.
constexpr std::size_t kMaxPatchBytes = std::size_t{1} << 20;
// How long a rename waits for others to close the file it replaces, where the system needs that.
constexpr std::chrono::milliseconds kReplaceWait{5000};

[[noreturn]] void failReading(const std::filesystem::path& path, const std::string& reason) {
    throw Error("cannot read " + quoted(path) + ": " + reason);
}

// A read or copy that ends before the bytes it was asked for: another program cut the file
// short while we read it.
[[noreturn]] void failChanged(const std::filesystem::path& path) {
    throw Error(quoted(path) + " changed while it was read");
}

// The operating system's side lives in file_os.h, one source file per system.
using namespace os;

void readExactly(const detail::NativeFile& file, const std::filesystem::path& path,
                 std::uint64_t pos, std::uint8_t* out, std::size_t len) {
    std::size_t got = 0;
    errno = 0;
    if (!readAt(file.get(), pos, out, len, got))
        failReading(path, systemReason());
    if (got < len)
        failChanged(path);
}

// A failure to open or write an output, with the system's reason kept apart: a caller that
// words its own message cannot ask the system again, since throwing resets its last error.
class OutputFailure : public Error {
public:
    OutputFailure(const std::string& message, std::string reason)
        : Error(message), reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

} // namespace

namespace detail {

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        reset();
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

bool NativeFile::reset() {
    return handle_ == kNone || closeFile(std::exchange(handle_, kNone));
}

} // namespace detail

namespace {

std::string kindOf(std::filesystem::file_type type) {
    using std::filesystem::file_type;
    switch (type) {
    case file_type::directory:
        return "a folder";
    case file_type::fifo:
        return "a named pipe";
    case file_type::character:
        return "a character device";
    case file_type::block:
        return "a block device";
    case file_type::socket:
        return "a socket";
    default:
        return "a special file";
    }
}

std::string notRegular(std::filesystem::file_type type) {
    return "not a regular file but " + kindOf(type);
}

// Files such as those under /proc say they are empty and yet have content, made up as they are
// read: there is no size to plan a join by.
bool sizeIsMadeUp(std::intptr_t handle, std::uint64_t size) {
    std::uint8_t byte = 0;
    std::size_t got = 0;
    return size == 0 && readAt(handle, 0, &byte, 1, got) && got == 1;
}

} // namespace

void refuseSpecialFile(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw Error("cannot write " + quoted(path) + ": " + notRegular(status.type()) +
                    "; choose a file");
}

InputFile::InputFile(std::filesystem::path path, std::size_t window)
    : path_(std::move(path)), window_(window) {
    std::error_code ec;
    const auto status = std::filesystem::status(path_, ec);
    if (ec || !std::filesystem::exists(status))
        throw Error("cannot open " + quoted(path_) + ": the file does not exist");
    // Checked before opening as well as after: opening a device can have effects of its own.
    if (!std::filesystem::is_regular_file(status))
        throw Error("cannot open " + quoted(path_) + ": " + notRegular(status.type()));
    errno = 0;
    file_ = std::make_shared<const detail::NativeFile>(openFile(path_, false, false));
    if (!*file_) {
        const std::string reason = systemReason();
        throw Error("cannot open " + quoted(path_) + ": " + reason);
    }
    // What is open may not be what was checked, should the name have been replaced between.
    if (const auto type = typeOf(file_->get()); type != std::filesystem::file_type::regular)
        throw Error("cannot open " + quoted(path_) + ": " + notRegular(type));
    if (!currentSize(file_->get(), size_))
        fail(systemReason());
    if (sizeIsMadeUp(file_->get(), size_))
        throw Error("cannot open " + quoted(path_) +
                    ": not a regular file but a system file whose size is not known");
}

void InputFile::endAt(std::uint64_t end) {
    size_ = std::min(size_, end);
    current_.len = ahead_.len = 0; // they may hold bytes past the new end
}

void InputFile::fail(const std::string& reason) const {
    failReading(path_, reason);
}

void InputFile::fill(Block& block, std::uint64_t pos, std::size_t len) {
    block.len = 0;
    if (pos > size_ || len > size_ - pos)
        failChanged(path_);
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max(len, window_), size_ - pos));
    if (block.bytes.size() < want)
        block.bytes.resize(want);
    std::size_t got = 0;
    errno = 0;
    if (!readAt(file_->get(), pos, block.bytes.data(), want, got))
        fail(systemReason());
    if (got < len)
        failChanged(path_);
    block.pos = pos;
    block.len = got;
}

const std::uint8_t* InputFile::view(std::uint64_t pos, std::size_t len) {
    if (!current_.holds(pos, len)) {
        // The reader moves on to the tag after the trailer it glanced at.
        if (ahead_.holds(pos, len))
            std::swap(current_, ahead_);
        else
            fill(current_, pos, len);
    }
    return current_.at(pos);
}

const std::uint8_t* InputFile::held(std::uint64_t pos, std::size_t len) const {
    for (const Block* block : {&current_, &ahead_})
        if (block->holds(pos, len))
            return block->at(pos);
    return nullptr;
}

void InputFile::peek(std::uint64_t pos, std::uint8_t* out, std::size_t len) {
    if (const std::uint8_t* bytes = held(pos, len)) {
        std::copy_n(bytes, len, out);
        return;
    }
    if (len <= window_) {
        fill(ahead_, pos, len);
        std::copy_n(ahead_.at(pos), len, out);
        return;
    }
    // Too long to be worth keeping: straight into the caller's memory.
    readExactly(*file_, path_, pos, out, len);
}

OutputFile::OutputFile(std::filesystem::path path, Mode mode)
    : path_(std::move(path)),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kWriteBuffer)) {
    errno = 0;
    // A new file refuses to reuse an existing one, so two runs never write into each other's
    // output.
    file_ = detail::NativeFile(openFile(path_, true, mode == Mode::CreateNew));
    if (!file_)
        fail("write");
}

void OutputFile::fail(const char* what) const {
    std::string reason = systemReason();
    throw OutputFailure(std::string("cannot ") + what + " " + quoted(path_) + ": " + reason,
                        reason);
}

void OutputFile::flushBuffer() {
    errno = 0;
    if (!writeAt(file_.get(), bufferPos_, buffer_.get(), buffered_))
        fail("write");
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

CopyRange::CopyRange(const InputFile& from, std::uint64_t pos)
    : file_(from.file_), path_(from.path()), pos_(pos) {}

bool CopyRange::continues(const InputFile& from, std::uint64_t pos) const {
    return len_ > 0 && file_ == from.file_ && pos_ + len_ == pos &&
           patchBytes_.size() < kMaxPatchBytes;
}

void CopyRange::extend(std::uint64_t len, std::span<const std::uint8_t> head) {
    if (!head.empty()) {
        patches_.push_back({len_, static_cast<std::uint32_t>(patchBytes_.size()),
                            static_cast<std::uint8_t>(head.size())});
        patchBytes_.insert(patchBytes_.end(), head.begin(), head.end());
    }
    len_ += len;
}

void CopyRange::readFrom(const InputFile* from) {
    file_ = from ? from->file_ : nullptr;
}

void CopyRange::read(std::uint64_t offset, std::uint8_t* out, std::size_t len) const {
    readExactly(*file_, path_, pos_ + offset, out, len);
    const std::uint64_t end = offset + len;
    auto patch = std::partition_point(patches_.begin(), patches_.end(),
                                      [&](const Patch& p) { return p.at + p.len <= offset; });
    for (; patch != patches_.end() && patch->at < end; ++patch) {
        const std::uint64_t from = std::max(patch->at, offset);
        const std::uint64_t to = std::min(patch->at + patch->len, end);
        std::copy_n(patchBytes_.data() + patch->offset + (from - patch->at), to - from,
                    out + (from - offset));
    }
}

std::size_t CopyRange::footprint() const {
    return sizeof *this + patches_.capacity() * sizeof(Patch) + patchBytes_.capacity() +
           path_.native().capacity() * sizeof(std::filesystem::path::value_type);
}

void TagOutput::copy(InputFile& from, std::uint64_t pos, std::uint64_t len,
                     std::span<const std::uint8_t> head) {
    if (head.size() > kMaxHead || head.size() > len)
        throw std::logic_error("a copied range's new head is longer than allowed");
    if (len > 0)
        append(from, pos, len, head);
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
                        if (!writeAt(file_.get(), pos, block.data(), block.size()))
                            fail("write");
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
    flushRange();
    flushBuffer();
    bufferPos_ = pos;
}

void OutputFile::close() {
    flushRange();
    flushBuffer();
    errno = 0;
    if (!file_.reset())
        fail("write");
}

FileLock::FileLock(const std::filesystem::path& path, std::chrono::milliseconds wait,
                   const std::function<void()>& waiting) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!take(path)) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            throw Error("cannot open " + quoted(path) + ": the file does not exist");
        waiting();
        if (std::chrono::steady_clock::now() >= deadline)
            throw Error("cannot lock " + quoted(path) +
                        ": another run is still writing it; try again when it has finished");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<FileLock> FileLock::tryLock(const std::filesystem::path& path) {
    FileLock lock;
    if (!lock.take(path))
        return std::nullopt;
    return lock;
}

namespace {
bool rewriteUnderWay(const std::filesystem::path& target); // with the part files, below
} // namespace

bool FileLock::take(const std::filesystem::path& path) {
    errno = 0;
    file_ = detail::NativeFile(openToLock(path));
    if (!file_) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            return false;
        throw Error("cannot lock " + quoted(path) + ": " + systemReason());
    }
    // A run that rewrote the file renamed a new one over it while we waited for the old one.
    if (lockExclusive(file_.get()) && stillNamedBy(file_.get(), path) && !rewriteUnderWay(path))
        return true;
    file_.reset();
    return false;
}

void FileLock::release() {
    file_.reset();
}

namespace {

// Part files are named <target>.<8 hex digits>.part.
std::filesystem::path partFileName(const std::filesystem::path& target, std::uint32_t id) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(id));
    std::filesystem::path path = target;
    path += suffix;
    return path;
}

bool isPartFileOf(const std::filesystem::path& candidate, const std::filesystem::path& target) {
    const std::string name = candidate.filename().string();
    const std::string stem = target.filename().string() + ".";
    constexpr std::size_t kDigits = 8;
    const std::string_view part = ".part";
    if (name.size() != stem.size() + kDigits + part.size() || !name.starts_with(stem) ||
        !name.ends_with(part))
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()),
                       name.end() - static_cast<std::ptrdiff_t>(part.size()),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The part files of `target` in its folder, whoever writes them.
std::vector<std::filesystem::path> partFilesOf(const std::filesystem::path& target) {
    std::vector<std::filesystem::path> parts;
    std::error_code ec;
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (isPartFileOf(it->path(), target) && it->is_regular_file(ec))
            parts.push_back(it->path());
    return parts;
}

// Whether a run is writing a part file of `target`, which replaces the target once complete:
// until then the target's lock is not to be had. Where the system cannot replace a file that
// is open, that run gives up the target's lock just before its rename, and this one stands in.
bool rewriteUnderWay(const std::filesystem::path& target) {
    const auto parts = partFilesOf(target);
    return std::any_of(parts.begin(), parts.end(), [](const std::filesystem::path& path) {
        const detail::NativeFile part(openToLock(path));
        return part && !lockExclusive(part.get());
    });
}

// A part file nobody holds the lock of was left by a run that died before it could remove it.
void removeStalePartFiles(const std::filesystem::path& target, const WarningSink& warn) {
    for (const std::filesystem::path& part : partFilesOf(target)) {
        try {
            if (!FileLock::tryLock(part))
                continue;
        } catch (const Error&) {
            continue; // one we may not even open is none of our business
        }
        std::error_code removed;
        if (std::filesystem::remove(part, removed))
            warn("removed " + quoted(part) + ", left behind by a run that was killed");
    }
}

// Follows links to the file that is to be replaced, so a link stays a link.
std::filesystem::path realTarget(const std::filesystem::path& target) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec)))
        return target;
    const auto real = std::filesystem::canonical(target, ec);
    return ec ? target : real;
}

} // namespace

PendingFile::PendingFile(const std::filesystem::path& target, const WarningSink& warn)
    : target_(realTarget(target)) {
    refuseSpecialFile(target_);
    removeStalePartFiles(target_, warn);
    // A random suffix keeps two runs writing the same target out of each other's way.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        path_ = partFileName(target_, random());
        try {
            file_ = std::make_unique<OutputFile>(path_, OutputFile::Mode::CreateNew);
        } catch (const OutputFailure& failure) {
            const std::string& reason = failure.reason();
            std::error_code ec;
            // Only a name already taken is worth another try.
            if (attempt == 8 || !std::filesystem::exists(path_, ec))
                throw Error("cannot write " + quoted(target_) + ": " +
                            "cannot create a file in its folder (" + reason + ")");
            continue;
        }
        // Another run may have taken the new file for a stale one before it was locked.
        lock_ = FileLock::tryLock(path_);
        if (lock_)
            break;
        file_.reset();
        if (attempt == 8)
            throw Error("cannot write " + quoted(target_) + ": its part file was taken away");
    }
    std::error_code ec;
    const auto original = std::filesystem::status(target_, ec);
    if (std::filesystem::exists(original)) {
        std::filesystem::permissions(path_, original.permissions(), ec);
        keepOwner(path_, target_);
    }
}

PendingFile::~PendingFile() {
    if (committed_)
        return;
    file_.reset();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

void PendingFile::commit(FileLock* targetLock) {
    file_->close();
    std::string reason; // read at the failing call: what runs after it may change it
    const auto replace = [&] {
        errno = 0;
        const os::Replace result = replaceFile(path_, target_);
        if (result != os::Replace::Done)
            reason = systemReason();
        return result;
    };
    os::Replace result = replace();
    if (result == os::Replace::TargetInUse) {
        // This system cannot replace a file that is open, and our own lock holds the target
        // open. Our part file's lock keeps other runs off the target in its stead (see
        // rewriteUnderWay), so no append can come between. Others who look at the target for a
        // moment (a waiting run, say) are waited out.
        if (targetLock)
            targetLock->release();
        const auto deadline = std::chrono::steady_clock::now() + kReplaceWait;
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            result = replace();
        } while (result == os::Replace::TargetInUse && std::chrono::steady_clock::now() < deadline);
    }
    if (result == os::Replace::TargetInUse)
        reason += " (another program may hold it open)";
    if (result != os::Replace::Done)
        throw Error("cannot write " + quoted(target_) + ": " + reason);
    committed_ = true;
}

void truncateFile(const std::filesystem::path& path, std::uint64_t size) {
    std::error_code ec;
    std::filesystem::resize_file(path, size, ec);
    if (ec)
        throw Error("cannot restore " + quoted(path) + ": " + ec.message());
}

} // namespace tl::flv
