#include "fsutil/exists.h"

#include <QDateTime>
#include <QFileInfo>

namespace tl {

bool FileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool FolderExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool PathExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).lastModified().isValid();
}

} // namespace tl
