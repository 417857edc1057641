/*
 * Reads a path's attributes through the Windows API and masks them down to the bits named in attr,
 * throwing when the path cannot be examined.
 */
#include "os/file_attributes.h"
#include "os/runtime_error.h"

#include <windows.h>

namespace tl {

int FileAttributes(const QString& path) {
    const DWORD value = ::GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.utf16()));
    if (value == INVALID_FILE_ATTRIBUTES)
        throw RuntimeError(err::kFileNotFound);
    // Masking drops bits a volume adds on its own: read-only plus archive plus not-indexed (1 + 32
    // + 8192 = 8225) comes out as 33.
    constexpr DWORD kKnown = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kDirectory |
                             attr::kArchive | attr::kReparsePoint;
    return static_cast<int>(value & kKnown);
}

} // namespace tl
