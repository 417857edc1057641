#pragma once

#include <QString>
#include <vector>

namespace tl {

struct FolderEntry {
    enum class Kind { File, Folder, Other };

    QString name;        // bare name, no folder part
    Kind kind;           // what a link points to; Other for anything else or a broken link
    bool isLink = false; // a symbolic link, or on Windows a junction or other reparse point
};

// The entries of one folder, hidden ones included, "." and ".." left out.
//
// Windows delivers them in the order its file system keeps them: by name, ignoring case
// as it upper-cases letters. Linux delivers them in the order of its own hash tables,
// which would put the files of a folder into the list (and so into the joined video) in
// no order a user could foresee; there they are sorted the way Windows would give them.
//
// Throws RuntimeError with err::kPermissionDenied when the folder may not be read,
// err::kPathNotFound when it does not exist (or is no folder) and err::kPathFileAccess
// for any other failure.
std::vector<FolderEntry> ListFolder(const QString& folder);

} // namespace tl
