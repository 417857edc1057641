#include "filelist/folder_files.h"

#include "fsutil/exists.h"
#include "fsutil/path.h"

#include <QDirIterator>

namespace tl {

QStringList GetFolderFiles(QString folder, const QString& pattern) {
    if (!folder.endsWith(kPathSeparator))
        folder += kPathSeparator;
    QStringList filters{pattern};
    // The Windows search lets a final ".*" match a name without any dot as well.
    if (pattern.endsWith(QLatin1String(".*")))
        filters.append(pattern.chopped(2));

    QStringList names;
    QDirIterator search(folder, filters, QDir::Files | QDir::Hidden | QDir::System);
    while (search.hasNext()) {
        search.next();
        const QString name = search.fileName();
        if (FileExists(folder + name))
            names.append(name);
    }
    return names;
}

} // namespace tl
