#pragma once

#include "os/platform.h"

#include <QStringList>

namespace tl {

// Folder paths, each ending in a separator, in the order the walk reached them. Entries
// are compared as exact, case-sensitive text.
using FolderQueue = QStringList;

// Appends to `folders` the folders below its entries, breadth-first: the entries it came
// with, then their subfolders grouped by parent, then the next level, and so on; with
// `recurse` false only the next level. Left out, with everything below them: Windows'
// hidden system folders (a drive's root excepted), paths of 260 characters or more and
// names with unsafe characters (HasUnsafeCharacters). Links that lead back up to a
// folder being walked are not followed, so the walk always ends. An entry whose
// subfolders cannot be read is taken out of `folders` without a message, the walk goes on.
//
// Yields through `platform` for every folder and subfolder it examines, so the window
// repaints and other handlers may run meanwhile. Unexpected failures get the error
// report with the walk's own location, and the walk goes on.
void GetSubDirectories2016(Platform& platform, FolderQueue& folders, bool recurse);

} // namespace tl
