#include "flv/file_os.h"
#include "flv/native_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::flv::os {

namespace {

int native(std::intptr_t handle) {
    return static_cast<int>(handle);
}

} // namespace

std::string systemReason() {
    return errno ? std::strerror(errno) : "unknown error";
}

bool writeDenied() {
    return errno == EACCES || errno == EPERM || errno == EROFS;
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

// A pread from the page cache costs about a microsecond, as long as copying 8 KiB of it.
const std::size_t kBytesWorthACall = 8 * 1024;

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

bool truncate(std::intptr_t handle, std::uint64_t size) {
    while (::ftruncate(native(handle), static_cast<off_t>(size)) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

std::intptr_t openToLock(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    return fd < 0 ? detail::NativeFile::kNone : fd;
}

// flock, not fcntl: an fcntl lock would go with the first close of any descriptor of the file,
// and we open the locked file again to read and write it.
Lock lock(std::intptr_t handle, bool shared) {
    while (::flock(native(handle), (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0)
        if (errno != EINTR)
            return errno == EWOULDBLOCK ? Lock::Held : Lock::Failed;
    return Lock::Taken;
}

bool stillNamedBy(std::intptr_t handle, const std::filesystem::path& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(native(handle), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// A rename replaces the target whoever holds it open; they keep the old file.
Replace replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? Replace::Done : Replace::Failed;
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
} // namespace tl::flv::os
