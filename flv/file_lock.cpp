#include "flv/file_lock.h"

#include "flv/error.h"
#include "flv/file_os.h"
#include "flv/part_files.h"

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

namespace tl::flv {

FileLock::FileLock(const std::filesystem::path& path, std::chrono::milliseconds wait,
                   const std::function<void()>& waiting) {
    if (!acquire(path, Kind::Exclusive, wait, waiting,
                 {.code = Code::LockTimeout, .output = true, .path = path}))
        throw Error({.code = Code::NotFound, .output = true, .path = path});
}

std::optional<FileLock> FileLock::tryLock(const std::filesystem::path& path) {
    FileLock lock;
    if (lock.take(path, Kind::Exclusive) != Outcome::Taken)
        return std::nullopt;
    return lock;
}

std::optional<FileLock> FileLock::forReading(const std::filesystem::path& path, std::size_t input,
                                             std::chrono::milliseconds wait,
                                             const std::function<void()>& waiting) {
    // Opening a device or a pipe can have effects of its own, and the read refuses them anyway.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    FileLock lock;
    if (!lock.acquire(path, Kind::Shared, wait, waiting,
                      {.code = Code::LockTimeout, .input = input, .path = path}))
        return std::nullopt;
    return lock;
}

bool FileLock::acquire(const std::filesystem::path& path, Kind kind, std::chrono::milliseconds wait,
                       const std::function<void()>& waiting, const Diagnostic& late) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const Outcome outcome = take(path, kind);
        if (outcome != Outcome::Held)
            return outcome == Outcome::Taken;
        waiting();
        if (std::chrono::steady_clock::now() >= deadline)
            throw Error(late);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

FileLock::Outcome FileLock::take(const std::filesystem::path& path, Kind kind) {
    errno = 0;
    file_ = detail::NativeFile(os::openToLock(path));
    if (!file_) {
        std::error_code ec;
        if (kind == Kind::Shared || !std::filesystem::exists(path, ec))
            return Outcome::Unavailable;
        std::string reason = os::systemReason();
        throw Error(
            {.code = Code::CannotLock, .output = true, .path = path, .reason = std::move(reason)});
    }
    const os::Lock locked = os::lock(file_.get(), kind == Kind::Shared);
    if (locked == os::Lock::Failed && kind == Kind::Shared) {
        file_.reset();
        return Outcome::Unavailable; // a file system without locks: the file is read as it is
    }
    // A run that rewrote the file renamed a new one over it while we waited for the old one.
    // Readers need not wait for a rewrite: until its rename they read the file it replaces.
    if (locked == os::Lock::Taken && os::stillNamedBy(file_.get(), path) &&
        (kind == Kind::Shared || !detail::rewriteUnderWay(path)))
        return Outcome::Taken;
    file_.reset();
    return Outcome::Held;
}

void FileLock::release() {
    file_.reset();
}

} // namespace tl::flv
