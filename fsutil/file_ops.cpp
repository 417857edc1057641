#include "fsutil/file_ops.h"

#include "fsutil/exists.h"
#include "fsutil/path.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <filesystem>
#include <system_error>

namespace tl {
namespace {

// New files get what files made in the usual way get: read and write for all, less the user's
// file-creation mask. A replaced file keeps its own permissions.
constexpr QFileDevice::Permissions kNewFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
    QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::WriteGroup |
    QFileDevice::ReadOther | QFileDevice::WriteOther;

// A new, empty file beside `to` under a name nobody else uses; empty when none could be made.
QString MakeUnusedBeside(const QString& to) {
    constexpr int kAttempts = 16;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        QFile file(to + QLatin1String(".part") +
                   QString::number(QRandomGenerator::global()->generate(), 36));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kNewFilePermissions))
            return file.fileName();
    }
    return {};
}

// The copy goes into a temporary file beside the destination, which replaces the destination only
// once it is complete: nobody ever sees a half-written file, and a failed or stopped copy (full
// disk, no right to write) keeps the old one. Copying a file onto itself thus leaves it intact
// too. A destination we may not write is not replaced, as an overwriting copy would not replace
// it.
bool CopyReplacing(const QString& from, const QString& to, CopyDurability durability,
                   const KeepCopying& keepCopying) {
    const QFileInfo existing(to);
    if (existing.exists() && (!existing.isFile() || !existing.isWritable()))
        return false;
    QFile target(MakeUnusedBeside(to));
    if (target.fileName().isEmpty())
        return false;
    bool copied = CopyFileContents(from, target.fileName(), keepCopying);
    if (copied && durability == CopyDurability::OnDisk)
        copied = FlushToDisk(target.fileName());
    if (copied && existing.exists())
        copied = target.setPermissions(existing.permissions());
    std::error_code error;
    if (copied)
        std::filesystem::rename(target.filesystemFileName(), QFile(to).filesystemFileName(), error);
    if (!copied || error) {
        target.remove();
        return false;
    }
    return true;
}

} // namespace

bool CopyFileTo(const QString& source, const QString& destination, CopyDurability durability,
                const KeepCopying& keepCopying) {
    if (source.trimmed().isEmpty() || destination.trimmed().isEmpty())
        return false;
    const QString from = RemoveDoubleBackslashes(source);
    const QString to = RemoveDoubleBackslashes(destination);
    if (!FileExists(from) || !FolderExists(FolderOf(to)))
        return false;
    return CopyReplacing(from, to, durability, keepCopying);
}

bool MoveFileTo(const QString& source, const QString& destination) {
    const QFileInfo existing(destination);
    if (!FileExists(source) || !FolderExists(FolderOf(destination)) ||
        (existing.exists() && (!existing.isFile() || !existing.isWritable())))
        return false;
    // A replaced file keeps its permissions, as with a copy.
    if (existing.exists() && !QFile::setPermissions(source, existing.permissions()))
        return false;
    std::error_code error;
    std::filesystem::rename(QFile(source).filesystemFileName(),
                            QFile(destination).filesystemFileName(), error);
    if (!error)
        return true;
    // Most often the two lie on different file systems; a copy works whatever the reason was.
    if (!CopyFileTo(source, destination, CopyDurability::Cached))
        return false;
    // The move is one step for its caller: no turn of the event loop in its middle.
    RemoveFile(source, [] {});
    return true;
}

void RemoveFile(const QString& path, const Yield& yield) {
    yield();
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
