#include "fsutil/path.h"

namespace tl {
namespace {

QString HalvePairs(QString text, QChar separator) {
    const QString pair(2, separator);
    return text.replace(pair, QString(separator));
}

} // namespace

QString RemoveDoubleBackslashes(const QString& path, QChar separator) {
    if (!path.startsWith(separator))
        return HalvePairs(path, separator);
    qsizetype rest = 1;
    while (rest < path.size() && path[rest] == separator)
        ++rest;
    // Windows needs the two leading backslashes of a network path; on Linux a leading run of
    // slashes means the root, which one slash says.
    const qsizetype leading = separator == u'\\' ? 2 : 1;
    return QString(leading, separator) + HalvePairs(path.mid(rest), separator);
}

QString FileNameOf(const QString& path, QChar separator) {
    return path.mid(path.lastIndexOf(separator) + 1);
}

QString FolderOf(const QString& path, QChar separator) {
    return path.left(path.lastIndexOf(separator) + 1);
}

} // namespace tl
