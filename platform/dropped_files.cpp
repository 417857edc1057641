/*
 * Reads drag data from a file manager: OffersFileList accepts the data only when it holds URLs and
 * every URL is a local file, and DroppedFiles turns exactly those URLs into native-separator
 * paths.
 */
#include "platform/dropped_files.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace tl {

bool OffersFileList(const QMimeData& data) {
    if (!data.hasUrls())
        return false;
    const QList<QUrl> urls = data.urls();
    // The isEmpty test matters because all_of is true on an empty list.
    return !urls.isEmpty() &&
           std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

QStringList DroppedFiles(const QMimeData& data) {
    QStringList paths;
    if (!OffersFileList(data))
        return paths;
    for (const QUrl& url : data.urls())
        paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    return paths;
}

} // namespace tl
