#include "os/file_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <io.h>
#include <string>
#include <windows.h>

namespace tl {
namespace {

// The wide calls take a path of 260 characters or more only in its "\\?\" form, in which Qt's
// own file calls pass it; that form is taken as it stands, so the path must be whole and clean.
std::wstring SystemPath(const QString& path) {
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.size() >= MAX_PATH) {
        const bool share = native.startsWith(QLatin1String("\\\\"));
        native = share ? QLatin1String("\\\\?\\UNC\\") + native.mid(2)
                       : QLatin1String("\\\\?\\") + native;
    }
    return native.toStdWString();
}

DWORD CALLBACK AskToGoOn(LARGE_INTEGER, LARGE_INTEGER copied, LARGE_INTEGER, LARGE_INTEGER, DWORD,
                         DWORD, HANDLE, HANDLE, LPVOID keepCopying) {
    return (*static_cast<const KeepCopying*>(keepCopying))(copied.QuadPart) ? PROGRESS_CONTINUE
                                                                            : PROGRESS_CANCEL;
}

} // namespace

bool CopyFileContents(const QString& from, const QString& to, const KeepCopying& keepCopying) {
    const std::wstring source = SystemPath(from);
    const std::wstring target = SystemPath(to);
    if (!::CopyFileExW(source.c_str(), target.c_str(), keepCopying ? AskToGoOn : nullptr,
                       const_cast<KeepCopying*>(&keepCopying), nullptr, 0))
        return false;
    // CopyFileExW hands the source's attributes on. A hidden and archived copy would be left out
    // of a later folder walk, and a read-only one could not be joined onto in place.
    constexpr DWORD kLeftBehind =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if ((attributes & kLeftBehind) == 0)
        return true;
    const DWORD kept = attributes & ~kLeftBehind;
    return ::SetFileAttributesW(target.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
}

bool FlushToDisk(const QString& path) {
    QFile file(path);
    // Windows writes a file's buffers back only through a handle that may write.
    return file.open(QIODevice::ReadWrite) && ::_commit(file.handle()) == 0;
}

} // namespace tl
