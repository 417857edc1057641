#include "filelist/browse_for_folder.h"

#include "fsutil/exists.h"

namespace tl {

QString BrowseForFolder(Platform& platform, QWidget* owner, const QString& prompt,
                        const QString& startFolder) {
    const QString chosen = platform.browseForFolder(owner, prompt, startFolder);
    // Only folders of the file system can be confirmed.
    return FolderExists(chosen) ? chosen : QString();
}

} // namespace tl
