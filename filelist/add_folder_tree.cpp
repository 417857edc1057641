#include "filelist/add_folder_tree.h"

#include "filelist/folder_files.h"
#include "filelist/folder_walk.h"
#include "fsutil/exists.h"
#include "fsutil/path.h"
#include "platform/file_attributes.h"

namespace tl {

namespace {
constexpr int kHiddenArchived = attr::kHidden | attr::kArchive;
}

void AddFilesOfFolderTree(Platform& platform, ErrorTrap& trap, FileListModel& list,
                          const QString& folder, const QString& pattern) {
    FolderQueue queue;
    trap.step(114, [&] { queue.append(folder + kPathSeparator); });
    trap.step(116, [&] { GetSubDirectories2016(platform, queue, true); });

    for (QString entry : queue) {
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
            trap.step(132, [&] {
                if (FileExists(path) && FileAttributes(path) != kHiddenArchived)
                    rows.append(RemoveDoubleBackslashes(path));
            });
        }
        trap.step(132, [&] { list.add(rows); });
    }
}

} // namespace tl
