#include "filelist/add_folder_tree.h"

#include "filelist/folder_files.h"
#include "filelist/folder_walk.h"
#include "fsutil/path.h"
#include "os/file_attributes.h"

#include <QElapsedTimer>

namespace tl {

namespace {

// Hidden and archived, and nothing else: what Office gives the owner files of open
// documents. A hidden file with any other bits is added.
bool IsHiddenArchived(const QString& path) {
    if constexpr (!kHasWindowsAttributes)
        return false;
    return FileAttributes(path) == (attr::kHidden | attr::kArchive);
}

// Often enough that the window repaints smoothly while the files of a large tree are
// examined; a turn per folder would spend more time there than on the files.
constexpr qint64 kRepaintIntervalMs = 15;

} // namespace

void AddFilesOfFolderTree(Platform& platform, ErrorTrap& trap, FileListModel& list,
                          const QString& folder, const QString& pattern) {
    FolderQueue queue;
    trap.step(114, [&] { queue.append(folder + kPathSeparator); });
    trap.step(116, [&] { GetSubDirectories2016(platform, queue, true); });

    QElapsedTimer sinceRepaint;
    sinceRepaint.start();
    for (QString entry : queue) {
        if (sinceRepaint.hasExpired(kRepaintIntervalMs)) {
            platform.yieldToEventLoop();
            sinceRepaint.restart();
        }
        entry.chop(1);
        QStringList names;
        trap.step(122, [&] { names = GetFolderFiles(entry, pattern); });
        // One batch per folder: a list of tens of thousands of rows would otherwise
        // update its view once per row.
        QStringList rows;
        for (const QString& name : names) {
            if (name.startsWith(u'~'))
                continue;
            const QString path = entry + kPathSeparator + name;
            // GetFolderFiles gives only names of existing files: asking the disk once more
            // would double the time a large tree takes and could not change the answer.
            trap.step(132, [&] {
                if (!IsHiddenArchived(path))
                    rows.append(RemoveDoubleBackslashes(path));
            });
        }
        trap.step(132, [&] { list.add(rows); });
    }
}

} // namespace tl
