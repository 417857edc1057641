#pragma once

// The operating system's side of the file layer (NativeFile, InputFile, OutputFile, FileLock,
// PendingFile): every call into the system is behind these, with one source file per system.
// Handles are those of detail::NativeFile. A function that fails leaves its reason for
// systemReason().

#include <cstdint>
#include <filesystem>
#include <string>

namespace tl::flv::os {

// What the system said about the call that failed last.
std::string systemReason();
// Whether the call that failed last was refused for want of the right to write: the file or its
// file system is read-only to the caller.
bool writeDenied();

std::intptr_t openFile(const std::filesystem::path& path, bool write, bool createNew);
bool closeFile(std::intptr_t handle);
bool currentSize(std::intptr_t handle, std::uint64_t& size);
// The bytes read, fewer only at the end of the file; false on a failure.
bool readAt(std::intptr_t handle, std::uint64_t pos, std::uint8_t* out, std::size_t len,
            std::size_t& got);
bool writeAt(std::intptr_t handle, std::uint64_t pos, const std::uint8_t* data, std::size_t len);
// About as many bytes as one more read call costs, in time, to copy from the system's cache: a
// scan reads on through a gap this short rather than jump it with a call of its own.
extern const std::size_t kBytesWorthACall;
// Cuts the file open as `handle` (for writing) back to `size` bytes.
bool truncate(std::intptr_t handle, std::uint64_t size);

// A handle that can hold the lock of FileLock without keeping anyone from the file.
std::intptr_t openToLock(const std::filesystem::path& path);
enum class Lock {
    Taken,
    Held,   // by another handle, in a way that keeps this one out
    Failed, // the system cannot lock this file
};
// Takes the lock, shared or exclusive, if no other handle holds one in the way; never waits.
Lock lock(std::intptr_t handle, bool shared);
// Whether `path` still names the file open as `handle`.
bool stillNamedBy(std::intptr_t handle, const std::filesystem::path& path);

enum class Replace {
    Done,
    TargetInUse, // the target is open, and the system cannot replace a file that is open
    Failed,
};
// Renames `from` over `to`, a file in the same folder, in one step.
Replace replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

std::filesystem::file_type typeOf(std::intptr_t handle);
// Gives `file` the owner of `original` where the system lets us.
void keepOwner(const std::filesystem::path& file, const std::filesystem::path& original);

} // namespace tl::flv::os
