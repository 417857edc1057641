#include "flv/file_os.h"
#include "flv/native_file.h"

#ifndef NOMINMAX // MinGW's C++ headers define it already
#define NOMINMAX
#endif
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>
#include <windows.h>

namespace tl::flv::os {

namespace {

HANDLE native(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

OVERLAPPED at(std::uint64_t pos) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(pos);
    o.OffsetHigh = static_cast<DWORD>(pos >> 32);
    return o;
}

constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

} // namespace

std::string systemReason() {
    const DWORD err = ::GetLastError();
    return err ? std::system_category().message(static_cast<int>(err)) : "unknown error";
}

bool writeDenied() {
    const DWORD err = ::GetLastError();
    return err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT;
}

std::intptr_t openFile(const std::filesystem::path& path, bool write, bool createNew) {
    // Letting others delete or rename the file is what lets a rewrite replace a target that a
    // reader or writer of ours holds open, as on other systems; the handle keeps the old file.
    const HANDLE h =
        ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_DELETE | (write ? 0 : FILE_SHARE_WRITE), nullptr,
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

// Under wine each ReadFile is a round trip through its server, tens of microseconds: as long as
// copying a few hundred kilobytes.
const std::size_t kBytesWorthACall = 256 * 1024;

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

bool truncate(std::intptr_t handle, std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFileInformationByHandle(native(handle), FileEndOfFileInfo, &end, sizeof end) != 0;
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

Lock lock(std::intptr_t handle, bool shared) {
    // Byte-range locks on Windows keep every other handle from the bytes locked, so the lock is
    // taken on one byte far past any end a file of ours can reach.
    OVERLAPPED o{};
    o.Offset = 0xFFFFFFFEu;
    o.OffsetHigh = 0x7FFFFFFFu;
    const DWORD flags = (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | LOCKFILE_FAIL_IMMEDIATELY;
    if (::LockFileEx(native(handle), flags, 0, 1, 0, &o))
        return Lock::Taken;
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? Lock::Held : Lock::Failed;
}

namespace {

bool identity(std::intptr_t handle, BY_HANDLE_FILE_INFORMATION& info) {
    return ::GetFileInformationByHandle(native(handle), &info) != 0;
}

} // namespace

bool stillNamedBy(std::intptr_t handle, const std::filesystem::path& path) {
    detail::NativeFile now(openToLock(path));
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    return now && identity(handle, a) && identity(now.get(), b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

namespace {

// The system's word for a file that is open where it may not be.
bool inUse(DWORD err) {
    return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION;
}

// A rename with POSIX semantics replaces a file that others hold open (as long as they let it be
// deleted, as our handles do), and they go on seeing the old file. Windows 10 1709 and later
// offer it on NTFS; empty where the system or the file system does not.
std::optional<Replace> replaceLikePosix(const std::filesystem::path& from,
                                        const std::filesystem::path& to) {
    const HANDLE h = ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return inUse(::GetLastError()) ? Replace::TargetInUse : Replace::Failed;
    detail::NativeFile file(reinterpret_cast<std::intptr_t>(h));
    // Both lie in one folder, so the new name is the bare file name.
    const std::wstring name = to.filename().wstring();
    const DWORD nameBytes = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    info->RootDirectory = nullptr;
    info->FileNameLength = nameBytes;
    std::memcpy(info->FileName, name.data(), nameBytes);
    // FileRenameInfoEx, which the headers name only for newer targets than ours.
    constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    if (::SetFileInformationByHandle(h, kRenameInfoEx, info, static_cast<DWORD>(buffer.size())))
        return Replace::Done;
    const DWORD err = ::GetLastError();
    file.reset();
    if (err == ERROR_INVALID_PARAMETER || err == ERROR_NOT_SUPPORTED ||
        err == ERROR_INVALID_FUNCTION)
        return std::nullopt;
    ::SetLastError(err); // for systemReason(), past the close
    return inUse(err) ? Replace::TargetInUse : Replace::Failed;
}

} // namespace

Replace replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (const auto done = replaceLikePosix(from, to))
        return *done;
    // The older rename cannot replace a file that anyone holds open, ourselves included.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return Replace::Done;
    return inUse(::GetLastError()) ? Replace::TargetInUse : Replace::Failed;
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
} // namespace tl::flv::os
