#include "filelist/folder_files.h"

#include "fsutil/path.h"
#include "os/folder_listing.h"
#include "os/runtime_error.h"

namespace tl {

namespace {

// The wildcard match of a Windows file search, ignoring case; the pattern is already
// case-folded.
bool Matches(QStringView pattern, QStringView name) {
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype star = -1; // the last "*" seen, and where in the name it started matching
    qsizetype starMatch = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            starMatch = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || pattern[p] == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (star >= 0) {
            // Let the last "*" take one more character and try again from there.
            p = star + 1;
            n = ++starMatch;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

} // namespace

QStringList GetFolderFiles(QString folder, const QString& pattern) {
    if (!folder.endsWith(kPathSeparator))
        folder += kPathSeparator;
    const QString folded = pattern.toCaseFolded();
    // Windows lets a final ".*" match a name without any dot as well.
    const bool dotOptional = folded.endsWith(QLatin1String(".*"));
    const QStringView withoutDot = QStringView(folded).chopped(dotOptional ? 2 : 0);

    QStringList names;
    try {
        for (const FolderEntry& entry : ListFolder(folder)) {
            if (entry.kind != FolderEntry::Kind::File)
                continue;
            if (Matches(folded, entry.name) || (dotOptional && Matches(withoutDot, entry.name)))
                names.append(entry.name);
        }
    } catch (const RuntimeError&) {
        // A folder that cannot be read has no files to offer; the listing never shows a message.
    }
    return names;
}

} // namespace tl
