#pragma once

#include "flv/native_file.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace tl::flv {

// An exclusive lock on a file, held for as long as the object lives; other runs that want it
// wait. It never keeps anyone from reading or writing the file, only from locking it too. The
// locked file is the one a run writes: its diagnostics concern the output.
class FileLock {
public:
    // Waits up to `wait` for the run holding the lock, calling `waiting` now and then (it may
    // throw to give up). When `path` is replaced meanwhile (a run that rewrote it), the lock is
    // taken on the file that is there now.
    FileLock(const std::filesystem::path& path, std::chrono::milliseconds wait,
             const std::function<void()>& waiting);
    // The lock if nobody holds it; empty otherwise, and when the file is gone.
    static std::optional<FileLock> tryLock(const std::filesystem::path& path);
    // Gives the lock up before the object goes.
    void release();

private:
    FileLock() = default;
    // False when someone else holds the lock or `path` no longer names the file locked.
    bool take(const std::filesystem::path& path);

    detail::NativeFile file_;
};

} // namespace tl::flv
