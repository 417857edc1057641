#pragma once

#include "filelist/file_list_model.h"
#include "os/platform.h"
#include "shell/error_trap.h"

#include <QString>

namespace tl {

// Appends to `list` every file of `folder` (given without a trailing separator) and of
// the folders below it whose name matches `pattern`: folder by folder in the order of
// GetSubDirectories2016, each folder's files in the order of GetFolderFiles. Names
// beginning with "~" (the owner files of open documents) and files that are exactly
// hidden and archived are skipped. Rows appear once the whole tree has been walked.
//
// The steps run under the caller's trap, with the lines of "Add All FLV Files In Folder";
// a failure loses the file or folder it happened on.
void AddFilesOfFolderTree(Platform& platform, ErrorTrap& trap, FileListModel& list,
                          const QString& folder, const QString& pattern);

} // namespace tl
