#include "os/file_attributes.h"
#include "os/runtime_error.h"

#include <QFile>
#include <sys/stat.h>

namespace tl {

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

} // namespace tl
