/*
 * Returns a file's attribute flags as attr bits, or throws the file-not-found error when the path
 * cannot be queried. The Windows branch masks the system's own value, while the Unix branch builds
 * only the directory and read-only bits from stat.
 */
#include "platform/file_attributes.h"

#include "platform/runtime_error.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <QFile>
#include <sys/stat.h>
#endif

namespace tl {

#if defined(Q_OS_WIN)

int FileAttributes(const QString& path) {
    const DWORD value = ::GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.utf16()));
    if (value == INVALID_FILE_ATTRIBUTES)
        throw RuntimeError(err::kFileNotFound);
    // Any other bit that Windows reports is cleared, so callers see only these attr values.
    constexpr DWORD kKnown = attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kDirectory |
                             attr::kArchive | attr::kReparsePoint;
    return static_cast<int>(value & kKnown);
}

#else

int FileAttributes(const QString& path) {
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        throw RuntimeError(err::kFileNotFound);
    int value = 0;
    if (S_ISDIR(status.st_mode))
        value |= attr::kDirectory;
    // What Windows records as a flag, a Unix file system says with the owner's write right.
    if ((status.st_mode & S_IWUSR) == 0)
        value |= attr::kReadOnly;
    return value;
}

#endif

} // namespace tl
