#include "flv/file.h"
#include "flv/file_os.h"

#ifndef NOMINMAX // MinGW's C++ headers define it already
#define NOMINMAX
#endif
#include <algorithm>
#include <system_error>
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
