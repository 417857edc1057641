#pragma once

#include "flv/diagnostic.h"
#include "flv/native_file.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

namespace tl::flv {

// How long a run waits for another to let go of a file, unless told otherwise.
inline constexpr std::chrono::milliseconds kLockWait{30000};

// A lock on a file, held for as long as the object lives: exclusive for a run that writes the
// file, shared for one that reads it, so that a reader waits for a writer and a writer for the
// readers. It never keeps anyone from reading or writing the file, only from locking it too.
class FileLock {
public:
    // The exclusive lock of a run that writes `path`; its diagnostics concern the output. Waits
    // up to `wait` for the runs holding the lock, calling `waiting` now and then (it may throw to
    // give up). When `path` is replaced meanwhile (a run that rewrote it), the lock is taken on
    // the file that is there now.
    FileLock(const std::filesystem::path& path, std::chrono::milliseconds wait,
             const std::function<void()>& waiting);
    // The exclusive lock if nobody holds one; empty otherwise, and when the file is gone.
    static std::optional<FileLock> tryLock(const std::filesystem::path& path);
    // The shared lock of a run that reads `path`, input number `input` of its call, waiting as
    // above. Empty where the file cannot be locked: gone, no regular file, closed to us, or on a
    // file system without locks; the read that follows says why, or reads it unlocked.
    static std::optional<FileLock> forReading(const std::filesystem::path& path, std::size_t input,
                                              std::chrono::milliseconds wait,
                                              const std::function<void()>& waiting);
    // Gives the lock up before the object goes.
    void release();

private:
    enum class Kind { Exclusive, Shared };
    enum class Outcome { Taken, Held, Unavailable };

    FileLock() = default;
    // Held when someone else holds a lock in the way or `path` no longer names the file locked;
    // Unavailable when the file is gone (or, for a shared lock, cannot be locked at all).
    Outcome take(const std::filesystem::path& path, Kind kind);
    // Takes the lock, waiting as the constructor does; false when it is unavailable. `late`:
    // the diagnostic of waiting too long.
    bool acquire(const std::filesystem::path& path, Kind kind, std::chrono::milliseconds wait,
                 const std::function<void()>& waiting, const Diagnostic& late);

    detail::NativeFile file_;
};

} // namespace tl::flv
