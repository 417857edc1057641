#include "fsutil/exists.h"

#include "fileid/same_file.h"

#include <QDateTime>
#include <QFileInfo>

namespace tl {

bool FileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool FolderExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The joiner's own test: on Windows the runtime library compares paths, so one file reached
// through two drive letters would pass for two.
bool SameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    return fileid::sameFile(QFileInfo(a).filesystemFilePath(), QFileInfo(b).filesystemFilePath());
}

bool PathExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).lastModified().isValid();
}

} // namespace tl
