#include "fsutil/file_ops.h"

#include "fsutil/event_loop.h"
#include "fsutil/exists.h"
#include "fsutil/path.h"
#include "platform/file_copy.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

namespace tl {
namespace {

// The copy goes into a temporary file beside the destination, which replaces the destination only
// once it is complete: nobody ever sees a half-written file, and a failed copy (full disk, no
// right to write) keeps the old one. Copying a file onto itself thus leaves it intact too.
// QSaveFile refuses to replace a destination we may not write, as an overwriting copy would.
bool CopyReplacing(const QString& from, const QString& to) {
    QFile source(from);
    QSaveFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        return false;
    // Without commit() the temporary file is discarded.
    return CopyFileContents(source, target) && target.commit();
}

// The same replacement without QSaveFile's wait for the disk.
bool CopyReplacingCached(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo existing(to);
    if (existing.exists() && (!existing.isFile() || !existing.isWritable()))
        return false;
    QTemporaryFile target(to + QLatin1String(".XXXXXX"));
    if (!target.open() || !CopyFileContents(source, target))
        return false;
    target.close();
    std::error_code error;
    std::filesystem::rename(target.filesystemFileName(), QFile(to).filesystemFileName(), error);
    if (error)
        return false;
    target.setAutoRemove(false);
    return true;
}

} // namespace

bool CopyFileTo(const QString& source, const QString& destination, CopyDurability durability) {
    if (source.trimmed().isEmpty() || destination.trimmed().isEmpty())
        return false;
    const QString from = RemoveDoubleBackslashes(source);
    const QString to = RemoveDoubleBackslashes(destination);
    if (!FileExists(from) || !FolderExists(FolderOf(to)))
        return false;
    return durability == CopyDurability::OnDisk ? CopyReplacing(from, to)
                                                : CopyReplacingCached(from, to);
}

void RemoveFile(const QString& path) {
    YieldToEventLoop();
    QFile file(path);
    if (file.remove())
        return;
    // Windows refuses to delete a read-only file; deleting it is what the caller asked for. When
    // the file stays for another reason, it keeps its read-only flag.
    const QFileDevice::Permissions permissions = file.permissions();
    if (!file.setPermissions(permissions | QFileDevice::WriteOwner | QFileDevice::WriteUser))
        return;
    if (!file.remove())
        file.setPermissions(permissions);
}

} // namespace tl
