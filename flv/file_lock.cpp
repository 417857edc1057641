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
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!take(path)) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            throw Error({.code = Code::NotFound, .output = true, .path = path});
        waiting();
        if (std::chrono::steady_clock::now() >= deadline)
            throw Error({.code = Code::LockTimeout, .output = true, .path = path});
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
    file_ = detail::NativeFile(os::openToLock(path));
    if (!file_) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            return false;
        std::string reason = os::systemReason();
        throw Error(
            {.code = Code::CannotLock, .output = true, .path = path, .reason = std::move(reason)});
    }
    // A run that rewrote the file renamed a new one over it while we waited for the old one.
    if (os::lockExclusive(file_.get()) && os::stillNamedBy(file_.get(), path) &&
        !detail::rewriteUnderWay(path))
        return true;
    file_.reset();
    return false;
}

void FileLock::release() {
    file_.reset();
}

} // namespace tl::flv
