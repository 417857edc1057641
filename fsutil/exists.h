#pragma once

#include <QString>

namespace tl {

// The existence tests never fail: anything that cannot be examined counts as absent.

// True for an existing regular file, hidden or not, readable by us or not. False for folders,
// missing paths and the empty path; a wildcard pattern is never expanded.
bool FileExists(const QString& path);

// True for an existing folder, named with or without a trailing separator.
bool FolderExists(const QString& path);

// True when both paths name one existing file, however each reaches it (a relative path, a
// symbolic link, a second hard link).
bool SameFile(const QString& a, const QString& b);

// True when the last-modified time of the path, file or folder, can be read.
bool PathExists(const QString& path);

} // namespace tl
