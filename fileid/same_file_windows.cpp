#include "fileid/same_file.h"

#ifndef NOMINMAX // MinGW's C++ headers define it already
#define NOMINMAX
#endif
#include <optional>
#include <utility>
#include <windows.h>

namespace tl::fileid {

namespace {

// A file's identity: its volume's serial number and its index on that volume. Paths are no
// guide: one folder can be reached through several drive letters, and the runtime library
// compares paths rather than files.
std::optional<std::pair<DWORD, ULONGLONG>> identity(const std::filesystem::path& path) {
    // Reading the attributes needs no access right, so a file held open by another program or
    // one we may not read is identified all the same; the flag lets a folder be opened.
    const HANDLE handle = ::CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known)
        return std::nullopt;
    return std::pair{info.dwVolumeSerialNumber,
                     (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

} // namespace

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto first = identity(a);
    return first && first == identity(b);
}

} // namespace tl::fileid
