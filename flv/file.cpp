#include "flv/file.h"

#include "flv/error.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>

#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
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

std::intptr_t openToLock(const std::filesystem::path& path) {
    // Sharing everything: the lock must not keep our own writes, or the rename of a rewrite,
    // from the file.
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? detail::NativeFile::kNone
                                     : reinterpret_cast<std::intptr_t>(h);
}

bool lockExclusive(std::intptr_t handle) {
    // Byte-range locks on Windows keep every other handle from the bytes locked, so the lock is
    // taken on one byte far past any end a file of ours can reach.
    OVERLAPPED o{};
    o.Offset = 0xFFFFFFFEu;
    o.OffsetHigh = 0x7FFFFFFFu;
    return ::LockFileEx(native(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                        0, &o) != 0;
}

bool identity(std::intptr_t handle, BY_HANDLE_FILE_INFORMATION& info) {
    return ::GetFileInformationByHandle(native(handle), &info) != 0;
}

bool stillNamedBy(std::intptr_t handle, const std::filesystem::path& path) {
    detail::NativeFile now(openToLock(path));
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return now && identity(handle, a) && identity(now.get(), b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

std::filesystem::file_type typeOf(std::intptr_t handle) {
    switch (::GetFileType(native(handle))) {
    case FILE_TYPE_DISK:
        return std::filesystem::file_type::regular;
    case FILE_TYPE_CHAR:
        return std::filesystem::file_type::character;
    case FILE_TYPE_PIPE:
        return std::filesystem::file_type::fifo;
    default:
        return std::filesystem::file_type::unknown;
    }
}

// Files get their owner and access rights from their folder here; there is nothing to copy.
void keepOwner(const std::filesystem::path&, const std::filesystem::path&) {}

// A file that is mapped cannot be cut short on Windows, so no map ever loses its pages.
int watchMap(const std::uint8_t*, std::size_t) {
    return -1;
}
void unwatchMap(int) {}
bool mapFaulted(int) {
    return false;
}

#else

int native(std::intptr_t handle) {
    return static_cast<int>(handle);
}

std::string systemReason() {
    return errno ? std::strerror(errno) : "unknown error";
}

std::intptr_t openFile(const std::filesystem::path& path, bool write, bool createNew) {
    // Reading never waits in open(): a pipe without a writer would hold it forever, and the
    // type is checked only once the file is open.
    const int flags =
        O_CLOEXEC | (write ? O_WRONLY : O_RDONLY | O_NONBLOCK) | (createNew ? O_CREAT | O_EXCL : 0);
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

std::intptr_t openToLock(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    return fd < 0 ? detail::NativeFile::kNone : fd;
}

// flock, not fcntl: an fcntl lock would go with the first close of any descriptor of the file,
// and we open the locked file again to read and write it.
bool lockExclusive(std::intptr_t handle) {
    while (::flock(native(handle), LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool stillNamedBy(std::intptr_t handle, const std::filesystem::path& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(native(handle), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

std::filesystem::file_type typeOf(std::intptr_t handle) {
    using std::filesystem::file_type;
    struct stat st {};
    if (::fstat(native(handle), &st) != 0)
        return file_type::unknown;
    switch (st.st_mode & S_IFMT) {
    case S_IFREG:
        return file_type::regular;
    case S_IFDIR:
        return file_type::directory;
    case S_IFIFO:
        return file_type::fifo;
    case S_IFCHR:
        return file_type::character;
    case S_IFBLK:
        return file_type::block;
    case S_IFSOCK:
        return file_type::socket;
    default:
        return file_type::unknown;
    }
}

// Only root may give a file away, and a group only to one the caller is in; where the system
// refuses, the file stays the caller's, as any file they create does.
void keepOwner(const std::filesystem::path& file, const std::filesystem::path& original) {
    struct stat st {};
    if (::stat(original.c_str(), &st) == 0) [[maybe_unused]]
        const int ignored = ::chown(file.c_str(), st.st_uid, st.st_gid);
}

// Input maps that a bus error may hit. A file cut short by another program takes the pages past
// its new end out of every map of it, and touching one raises SIGBUS. The handler puts a page
// of zeros in its place and counts the fault; the reader then fails with a message instead of
// the process dying with a part file left behind.
struct WatchedMap {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> faulted{false};
};
constexpr int kWatchedMaps = 16;
WatchedMap watched[kWatchedMaps];
std::uintptr_t pageSize = 0;
struct sigaction previousBusAction {};

extern "C" void onBusError(int, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (WatchedMap& map : watched) {
        if (address < map.begin.load() || address >= map.end.load())
            continue;
        void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
        if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED)
            break;
        map.faulted = true;
        return;
    }
    // Not one of ours: the fault is raised again on return, and handled as before we came.
    ::sigaction(SIGBUS, &previousBusAction, nullptr);
}

int watchMap(const std::uint8_t* map, std::size_t len) {
    static const bool installed = [] {
        pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &previousBusAction) == 0;
    }();
    if (!installed)
        return -1;
    for (int i = 0; i < kWatchedMaps; ++i) {
        std::uintptr_t free = 0;
        if (watched[i].begin.compare_exchange_strong(free, reinterpret_cast<std::uintptr_t>(map))) {
            watched[i].faulted = false;
            watched[i].end = reinterpret_cast<std::uintptr_t>(map) + len;
            return i;
        }
    }
    return -1; // more maps open than watched: a fault there ends the process, as without us
}

void unwatchMap(int i) {
    if (i < 0)
        return;
    watched[i].end = 0;
    watched[i].begin = 0;
}

bool mapFaulted(int i) {
    return i >= 0 && watched[i].faulted;
}

#endif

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

// Inputs found cut short after their bytes may have been copied, and the last of them for the
// message of the output that copied from it.
std::uint64_t inputsCutShort = 0;
std::filesystem::path lastCutShort;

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
    file_ = detail::NativeFile(openFile(path_, false, false));
    if (!file_)
        throw Error("cannot open " + quoted(path_) + ": " + systemReason());
    // What is open may not be what was checked, should the name have been replaced between.
    if (const auto type = typeOf(file_.get()); type != std::filesystem::file_type::regular)
        throw Error("cannot open " + quoted(path_) + ": " + notRegular(type));
    if (!currentSize(file_.get(), size_))
        fail(systemReason());
    if (sizeIsMadeUp(file_.get(), size_))
        throw Error("cannot open " + quoted(path_) +
                    ": not a regular file but a system file whose size is not known");
}

InputFile::~InputFile() {
    unmap();
    // The end of a file cut inside a page reads as zeros without a fault: only its size tells.
    std::uint64_t now = 0;
    if (!cutShort_ && currentSize(file_.get(), now) && now < size_)
        noteCutShort();
}

void InputFile::noteCutShort() {
    cutShort_ = true;
    ++inputsCutShort;
    lastCutShort = path_;
}

void InputFile::failIfCutShort() const {
    if (cutShort_ || mapFaulted(watch_))
        throw Error(quoted(path_) + " changed while it was read");
}

void InputFile::fail(const std::string& reason) const {
    throw Error("cannot read " + quoted(path_) + ": " + reason);
}

void InputFile::unmap() {
    if (!cutShort_ && mapFaulted(watch_))
        noteCutShort();
    unwatchMap(std::exchange(watch_, -1));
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
    failIfCutShort();
    // A page of a map past the end of the file faults, so the map never reaches past the file
    // as it is now. Should the file still be cut after this, the pages lost read as zeros and
    // the next view fails.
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
    watch_ = watchMap(map_, mapLen_);
}

const std::uint8_t* InputFile::view(std::uint64_t pos, std::size_t len) {
    failIfCutShort();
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

OutputFile::OutputFile(std::filesystem::path path, Mode mode)
    : path_(std::move(path)), inputsCutShort_(inputsCutShort) {
    errno = 0;
    // A new file refuses to reuse an existing one, so two runs never write into each other's
    // output.
    file_ = detail::NativeFile(openFile(path_, true, mode == Mode::CreateNew));
    if (!file_)
        fail("write");
    buffer_.reserve(kWriteBuffer);
}

void OutputFile::fail(const char* what) const {
    throw Error(std::string("cannot ") + what + " " + quoted(path_) + ": " + systemReason());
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
    if (inputsCutShort != inputsCutShort_)
        throw Error(quoted(lastCutShort) + " changed while it was read");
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
    if (lockExclusive(file_.get()) && stillNamedBy(file_.get(), path))
        return true;
    file_.reset();
    return false;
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

// A part file nobody holds the lock of was left by a run that died before it could remove it.
void removeStalePartFiles(const std::filesystem::path& target, const WarningSink& warn) {
    std::error_code ec;
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const auto& part = it->path();
        if (!isPartFileOf(part, target) || !it->is_regular_file(ec))
            continue;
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
        } catch (const Error&) {
            const std::string reason = systemReason();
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
