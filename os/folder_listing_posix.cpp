#include "os/folder_listing.h"
#include "os/runtime_error.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace tl {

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
    const qsizetype common = std::min(a.name.size(), b.name.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t upperA = a.name[i].toUpper().unicode();
        const char16_t upperB = b.name[i].toUpper().unicode();
        if (upperA != upperB)
            return upperA < upperB;
    }
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size();
    return a.name < b.name;
}

} // namespace

std::vector<FolderEntry> ListFolder(const QString& folder) {
    DIR* const stream = folder.isEmpty() ? nullptr : ::opendir(QFile::encodeName(folder));
    if (stream == nullptr) {
        if (folder.isEmpty() || errno == ENOENT || errno == ENOTDIR)
            throw RuntimeError(err::kPathNotFound);
        if (errno == EACCES || errno == EPERM)
            throw RuntimeError(err::kPermissionDenied);
        throw RuntimeError(err::kPathFileAccess);
    }
    std::vector<FolderEntry> entries;
    const int descriptor = ::dirfd(stream);
    for (;;) {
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
    const int ended = errno;
    ::closedir(stream);
    if (ended != 0)
        throw RuntimeError(err::kPathFileAccess);
    std::sort(entries.begin(), entries.end(), PrecedesAsOnWindows);
    return entries;
}

} // namespace tl
