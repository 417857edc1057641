#pragma once

#include <QStringList>

namespace tl {

// The bare names of the files in one folder (not its subfolders) that match a wildcard
// pattern, in the order of ListFolder, hidden files included. Only names of existing
// regular files, or links to them, are given. Matching ignores case; "*" is any run of
// characters, "?" any one character, and a pattern ending in ".*" also matches names
// without a dot, so "*.*" takes every file. The list is empty when nothing matched or the
// folder is missing or unreadable: a loop over it then does nothing.
QStringList GetFolderFiles(QString folder, const QString& pattern);

} // namespace tl
