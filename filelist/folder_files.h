#pragma once

#include <QStringList>

namespace tl {

// The bare names of the files in one folder (not its subfolders) that match a wildcard
// pattern and pass FileExists, in the order the directory search delivers them, hidden
// files included. Matching ignores case; "*" is any run of characters, "?" any one
// character, and a pattern ending in ".*" also matches names without a dot, so "*.*"
// takes every file. The list is empty when nothing matched or the folder is missing.
QStringList GetFolderFiles(QString folder, const QString& pattern);

} // namespace tl
