/*
 * Lists a folder's entries without "." and "..", giving each its name, its kind and whether it is
 * a link. The Windows branch keeps the system's order, and the Unix branch sorts by Windows' name
 * order. Each failure throws a RuntimeError that maps the system error onto the program's numbers.
 */
#include "platform/folder_listing.h"

#include "platform/runtime_error.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace tl {

#if defined(Q_OS_WIN)

std::vector<FolderEntry> ListFolder(const QString& folder) {
    QString search = folder;
    // Either separator is accepted, so "C:\data" and "C:\data\" both become the pattern
    // "C:\data\*".
    if (!search.endsWith(QLatin1Char('\\')) && !search.endsWith(QLatin1Char('/')))
        search += QLatin1Char('\\');
    search += QLatin1Char('*');

    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found;
    const HANDLE handle =
        ::FindFirstFileExW(reinterpret_cast<const wchar_t*>(search.utf16()), FindExInfoBasic,
                           &found, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (handle == INVALID_HANDLE_VALUE) {
        switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND: // an empty drive root has not even "." and ".."
            return entries;
        case ERROR_ACCESS_DENIED:
            throw RuntimeError(err::kPermissionDenied);
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_NAME:
            throw RuntimeError(err::kPathNotFound);
        default:
            throw RuntimeError(err::kPathFileAccess);
        }
    }
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entries.push_back(
            {name, isFolder ? FolderEntry::Kind::Folder : FolderEntry::Kind::File, isLink});
    } while (::FindNextFileW(handle, &found));
    // The error is read before FindClose, which could overwrite it; only ERROR_NO_MORE_FILES means
    // the loop ended normally.
    const DWORD ended = ::GetLastError();
    ::FindClose(handle);
    if (ended != ERROR_NO_MORE_FILES)
        throw RuntimeError(err::kPathFileAccess);
    return entries;
}

#else

namespace {

FolderEntry::Kind KindOf(const struct stat& status) {
    if (S_ISREG(status.st_mode))
        return FolderEntry::Kind::File;
    if (S_ISDIR(status.st_mode))
        return FolderEntry::Kind::Folder;
    return FolderEntry::Kind::Other;
}

// The directory entry says what it is, except for links and on file systems that do not
// record it; only those cost a stat.
FolderEntry::Kind KindOf(int folder, const dirent& entry) {
    switch (entry.d_type) {
    case DT_REG:
        return FolderEntry::Kind::File;
    case DT_DIR:
        return FolderEntry::Kind::Folder;
    case DT_LNK:
    case DT_UNKNOWN: {
        struct stat status {};
        // Flags of 0 follow links, so a link to a folder counts as Folder and a broken link counts
        // as Other.
        if (::fstatat(folder, entry.d_name, &status, 0) != 0)
            return FolderEntry::Kind::Other;
        return KindOf(status);
    }
    default:
        return FolderEntry::Kind::Other;
    }
}

// Windows' order of names: compared as upper-case text, code unit by code unit. Linux may
// hold names that differ only in case; they keep a fixed order too.
bool PrecedesAsOnWindows(const FolderEntry& a, const FolderEntry& b) {
    // Names compare by upper-cased code units: "apple" precedes "_x" because 'A' (0x41) is below
    // '_' (0x5F), even though 'a' is above it.
    const qsizetype common = std::min(a.name.size(), b.name.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t upperA = a.name[i].toUpper().unicode();
        const char16_t upperB = b.name[i].toUpper().unicode();
        if (upperA != upperB)
            return upperA < upperB;
    }
    // When one name is a prefix of the other, the shorter one comes first, so "ab" precedes "abc".
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size();
    // Only names equal apart from case get here; "README" then precedes "readme" because 'R' is
    // below 'r'.
    return a.name < b.name;
}

} // namespace

std::vector<FolderEntry> ListFolder(const QString& folder) {
    DIR* const stream = folder.isEmpty() ? nullptr : ::opendir(QFile::encodeName(folder));
    if (stream == nullptr) {
        // errno is read straight after opendir, before anything can change it. An empty folder
        // name counts as not found.
        if (folder.isEmpty() || errno == ENOENT || errno == ENOTDIR)
            throw RuntimeError(err::kPathNotFound);
        if (errno == EACCES || errno == EPERM)
            throw RuntimeError(err::kPermissionDenied);
        throw RuntimeError(err::kPathFileAccess);
    }
    std::vector<FolderEntry> entries;
    // The stream's descriptor lets fstatat resolve each bare entry name relative to this folder.
    const int descriptor = ::dirfd(stream);
    for (;;) {
        // readdir returns null both at the end and on an error; only a reset errno tells the two
        // apart afterwards.
        errno = 0;
        const dirent* const entry = ::readdir(stream);
        if (entry == nullptr)
            break;
        const char* const name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        entries.push_back(
            {QFile::decodeName(name), KindOf(descriptor, *entry), entry->d_type == DT_LNK});
    }
    // errno is saved before closedir, which may set it.
    const int ended = errno;
    ::closedir(stream);
    if (ended != 0)
        throw RuntimeError(err::kPathFileAccess);
    // readdir's order depends on the file system, so sorting gives both platforms the same order.
    std::sort(entries.begin(), entries.end(), PrecedesAsOnWindows);
    return entries;
}

#endif

} // namespace tl
