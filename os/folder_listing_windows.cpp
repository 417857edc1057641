/*
 * Lists one folder's entries through the Windows find functions and turns each failure of the
 * search into a RuntimeError number. The entries come in the order the search returns them and are
 * not sorted here.
 */
#include "os/folder_listing.h"
#include "os/runtime_error.h"

#include <windows.h>

namespace tl {

std::vector<FolderEntry> ListFolder(const QString& folder) {
    // An empty name would search the current drive's root.
    if (folder.isEmpty())
        throw RuntimeError(err::kPathNotFound);
    QString search = folder;
    // A separator is added only where none ends the name, so "C:\" becomes "C:\*" and "C:\media"
    // becomes "C:\media\*".
    if (!search.endsWith(QLatin1Char('\\')) && !search.endsWith(QLatin1Char('/')))
        search += QLatin1Char('\\');
    search += QLatin1Char('*');

    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found;
    // FindExInfoBasic leaves the short 8.3 name unfilled, and FIND_FIRST_EX_LARGE_FETCH asks for
    // larger batches on each call.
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
    // The first entry has already come from FindFirstFileExW, so the loop tests for more only
    // after handling it.
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        // The kind comes from the entry's own attributes: without the directory bit it is File, so
        // Other is never given here.
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entries.push_back(
            {name, isFolder ? FolderEntry::Kind::Folder : FolderEntry::Kind::File, isLink});
    } while (::FindNextFileW(handle, &found));
    // The error is read before FindClose can change it; anything but ERROR_NO_MORE_FILES means the
    // walk stopped early.
    const DWORD ended = ::GetLastError();
    ::FindClose(handle);
    if (ended != ERROR_NO_MORE_FILES)
        throw RuntimeError(err::kPathFileAccess);
    return entries;
}

} // namespace tl
