#include "flv/file.h"

#include "flv/error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX // MinGW's C++ headers define it already
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tl::flv {

namespace {

// Every byte written goes through this buffer. Writes of its size cost the kernel far less than
// one per tag, and a buffer this small stays in the processor's cache, so the copy into it is
// nearly free; larger ones measured slower.
constexpr std::size_t kWriteBuffer = std::size_t{256} << 10;
// How much of an input is mapped at a time: big enough that remapping costs nothing next to
// the copying, small enough that the pages held stay a few megabytes.
constexpr std::size_t kMapWindow = std::size_t{8} << 20;
// Map offsets must be multiples of the allocation granularity, which is 64 KiB on Windows and
// a multiple of the page size everywhere.
constexpr std::uint64_t kMapAlign = std::uint64_t{64} << 10;

// A caller that asks for views this long copies whole bodies; one with shorter views skims tag
// headers and touches a page here and there.
constexpr std::size_t kReadsWhole = std::size_t{64} << 10;

// The operating system's side: every call into it is in this block.
#ifdef _WIN32

HANDLE native(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::string systemReason() {
    const DWORD err = ::GetLastError();
    return err ? std::system_category().message(static_cast<int>(err)) : "unknown error";
}

std::intptr_t openFile(const std::filesystem::path& path, bool write, bool createNew) {
    const HANDLE h =
        ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                      FILE_SHARE_READ | (write ? 0 : FILE_SHARE_WRITE), nullptr,
                      createNew ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? detail::NativeFile::kNone
                                     : reinterpret_cast<std::intptr_t>(h);
}

bool closeFile(std::intptr_t handle) {
    return ::CloseHandle(native(handle)) != 0;
}

bool currentSize(std::intptr_t handle, std::uint64_t& size) {
    LARGE_INTEGER value;
    if (!::GetFileSizeEx(native(handle), &value))
        return false;
    size = static_cast<std::uint64_t>(value.QuadPart);
    return true;
}

const std::uint8_t* mapRange(std::intptr_t handle, std::uint64_t pos, std::size_t len, bool) {
    const HANDLE mapping =
        ::CreateFileMappingW(native(handle), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping)
        return nullptr;
    // The view keeps the mapping object alive.
    void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(pos >> 32),
                                 static_cast<DWORD>(pos), len);
    ::CloseHandle(mapping);
    return static_cast<const std::uint8_t*>(view);
}

void unmapRange(const std::uint8_t* view, std::size_t) {
    ::UnmapViewOfFile(view);
}

OVERLAPPED at(std::uint64_t pos) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(pos);
    o.OffsetHigh = static_cast<DWORD>(pos >> 32);
    return o;
}

constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// The bytes read, fewer only at the end of the file; false on a failure.
bool readAt(std::intptr_t handle, std::uint64_t pos, std::uint8_t* out, std::size_t len,
            std::size_t& got) {
    for (got = 0; got < len;) {
        OVERLAPPED o = at(pos + got);
        DWORD n = 0;
        const auto want = static_cast<DWORD>(std::min(len - got, kMaxTransfer));
        if (!::ReadFile(native(handle), out + got, want, &n, &o))
            return ::GetLastError() == ERROR_HANDLE_EOF;
        if (n == 0)
            break;
        got += n;
    }
    return true;
}

bool writeAt(std::intptr_t handle, std::uint64_t pos, const std::uint8_t* data, std::size_t len) {
    while (len > 0) {
        OVERLAPPED o = at(pos);
        DWORD n = 0;
        if (!::WriteFile(native(handle), data, static_cast<DWORD>(std::min(len, kMaxTransfer)), &n,
                         &o))
            return false;
        data += n;
        len -= n;
        pos += n;
    }
    return true;
}

#else

int native(std::intptr_t handle) {
    return static_cast<int>(handle);
}

std::string systemReason() {
    return errno ? std::strerror(errno) : "unknown error";
}

std::intptr_t openFile(const std::filesystem::path& path, bool write, bool createNew) {
    const int flags =
        O_CLOEXEC | (write ? O_WRONLY : O_RDONLY) | (createNew ? O_CREAT | O_EXCL : 0);
    const int fd = ::open(path.c_str(), flags, 0666);
    return fd < 0 ? detail::NativeFile::kNone : fd;
}

bool closeFile(std::intptr_t handle) {
    return ::close(native(handle)) == 0;
}

bool currentSize(std::intptr_t handle, std::uint64_t& size) {
    struct stat st {};
    if (::fstat(native(handle), &st) != 0)
        return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// `whole`: every byte will be read, so the pages are mapped in one go rather than one fault at a
// time.
const std::uint8_t* mapRange(std::intptr_t handle, std::uint64_t pos, std::size_t len, bool whole) {
    // Private and read-only: nothing done through the map can reach the input.
    void* view = ::mmap(nullptr, len, PROT_READ, MAP_PRIVATE | (whole ? MAP_POPULATE : 0),
                        native(handle), static_cast<off_t>(pos));
    if (view == MAP_FAILED)
        return nullptr;
    ::madvise(view, len, MADV_SEQUENTIAL);
    return static_cast<const std::uint8_t*>(view);
}

void unmapRange(const std::uint8_t* view, std::size_t len) {
    ::munmap(const_cast<std::uint8_t*>(view), len);
}

bool readAt(std::intptr_t handle, std::uint64_t pos, std::uint8_t* out, std::size_t len,
            std::size_t& got) {
    for (got = 0; got < len;) {
        const ssize_t n =
            ::pread(native(handle), out + got, len - got, static_cast<off_t>(pos + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAt(std::intptr_t handle, std::uint64_t pos, const std::uint8_t* data, std::size_t len) {
    while (len > 0) {
        const ssize_t n = ::pwrite(native(handle), data, len, static_cast<off_t>(pos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        data += n;
        len -= static_cast<std::size_t>(n);
        pos += static_cast<std::uint64_t>(n);
    }
    return true;
}

#endif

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

InputFile::InputFile(std::filesystem::path path, std::size_t window)
    : path_(std::move(path)), window_(window) {
    std::error_code ec;
    const auto status = std::filesystem::status(path_, ec);
    if (ec || !std::filesystem::exists(status))
        throw Error("cannot open " + quoted(path_) + ": the file does not exist");
    if (std::filesystem::is_directory(status))
        throw Error("cannot open " + quoted(path_) + ": it is a folder, not a file");
    errno = 0;
    file_ = detail::NativeFile(openFile(path_, false, false));
    if (!file_) {
        const std::string reason = systemReason();
        throw Error("cannot open " + quoted(path_) + ": " + reason);
    }
    if (!currentSize(file_.get(), size_))
        fail(systemReason());
}

InputFile::~InputFile() {
    unmap();
}

void InputFile::fail(const std::string& reason) const {
    throw Error("cannot read " + quoted(path_) + ": " + reason);
}

void InputFile::unmap() {
    if (map_)
        unmapRange(map_, mapLen_);
    map_ = nullptr;
    mapPos_ = 0;
    mapLen_ = 0;
}

std::uint64_t InputFile::sizeNow() const {
    std::uint64_t now = 0;
    errno = 0;
    if (!currentSize(file_.get(), now))
        fail(systemReason());
    return now;
}

void InputFile::remap(std::uint64_t pos, std::size_t len) {
    unmap();
    // A page of a map past the end of the file faults the whole process, so the map never
    // reaches past the file as it is now. Should the file still be cut after this, touching the
    // lost pages is fatal: inputs are not to be changed while they are joined.
    const std::uint64_t now = std::min(size_, sizeNow());
    if (pos > now || len > now - pos)
        fail("the file got shorter while reading");
    const std::uint64_t start = pos / kMapAlign * kMapAlign;
    const std::uint64_t end = std::min(now, std::max(start + kMapWindow, pos + len));
    const auto length = static_cast<std::size_t>(end - start);
    errno = 0;
    map_ = mapRange(file_.get(), start, length, window_ >= kReadsWhole);
    if (!map_)
        fail(systemReason());
    mapPos_ = start;
    mapLen_ = length;
}

const std::uint8_t* InputFile::view(std::uint64_t pos, std::size_t len) {
    if (len == 0)
        return map_;
    if (!mapped(pos, len))
        remap(pos, len);
    return map_ + (pos - mapPos_);
}

void InputFile::peek(std::uint64_t pos, std::uint8_t* out, std::size_t len) {
    if (mapped(pos, len)) {
        std::copy_n(map_ + (pos - mapPos_), len, out);
        return;
    }
    std::size_t got = 0;
    errno = 0;
    if (!readAt(file_.get(), pos, out, len, got))
        fail(systemReason());
    if (got < len)
        fail("the file got shorter while reading");
}

OutputFile::OutputFile(std::filesystem::path path, Mode mode) : path_(std::move(path)) {
    errno = 0;
    // A new file refuses to reuse an existing one, so two runs never write into each other's
    // output.
    file_ = detail::NativeFile(openFile(path_, true, mode == Mode::CreateNew));
    if (!file_)
        fail("write");
    buffer_.reserve(kWriteBuffer);
}

void OutputFile::fail(const char* what) const {
    std::string reason = systemReason();
    throw OutputFailure(std::string("cannot ") + what + " " + quoted(path_) + ": " + reason,
                        reason);
}

void OutputFile::flushBuffer() {
    errno = 0;
    if (!writeAt(file_.get(), position_ - buffer_.size(), buffer_.data(), buffer_.size()))
        fail("write");
    buffer_.clear();
}

void OutputFile::write(const std::uint8_t* data, std::size_t len) {
    while (len > 0) {
        const std::size_t n = std::min(len, kWriteBuffer - buffer_.size());
        buffer_.insert(buffer_.end(), data, data + n);
        data += n;
        len -= n;
        position_ += n;
        if (buffer_.size() == kWriteBuffer)
            flushBuffer();
    }
}

void OutputFile::seek(std::uint64_t pos) {
    flushBuffer();
    position_ = pos;
}

void OutputFile::close() {
    flushBuffer();
    errno = 0;
    if (!file_.reset())
        fail("write");
}

PendingFile::PendingFile(const std::filesystem::path& target) : target_(target) {
    // A random suffix keeps two runs writing the same target out of each other's way.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.part", random());
        path_ = target_;
        path_ += suffix;
        try {
            file_ = std::make_unique<OutputFile>(path_, OutputFile::Mode::CreateNew);
            return;
        } catch (const OutputFailure& failure) {
            const std::string& reason = failure.reason();
            std::error_code ec;
            // Only a name already taken is worth another try.
            if (attempt == 8 || !std::filesystem::exists(path_, ec))
                throw Error("cannot write " + quoted(target_) + ": " +
                            "cannot create a file in its folder (" + reason + ")");
        }
    }
}

PendingFile::~PendingFile() {
    if (committed_)
        return;
    file_.reset();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

void PendingFile::commit() {
    file_->close();
    std::error_code ec;
    std::filesystem::rename(path_, target_, ec);
    if (ec)
        throw Error("cannot write " + quoted(target_) + ": " + ec.message());
    committed_ = true;
}

void truncateFile(const std::filesystem::path& path, std::uint64_t size) {
    std::error_code ec;
    std::filesystem::resize_file(path, size, ec);
    if (ec)
        throw Error("cannot restore " + quoted(path) + ": " + ec.message());
}

} // namespace tl::flv
