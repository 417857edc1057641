#pragma once

#include <QString>

namespace tl {

// The files a join run shares with the merge script, all in the application folder. The run
// keeps its running result as `first`, places the next input as `second`, and the script
// joins the two into `merged` and leaves `marker` as its sign of success.
struct WorkingFiles {
    // applicationFolder: without a trailing separator.
    explicit WorkingFiles(const QString& applicationFolder);

    QString folder; // the application folder with one trailing separator
    QString first;  // 1.flv
    QString second; // 2.flv
    QString merged; // merge.flv
    QString marker; // temp.flv
    QString script; // the merge script: Merge.bat on Windows, Merge.sh elsewhere
};

// Gives the file `from` the name `to`. Throws RuntimeError 53 "File not found" when `from` is
// missing, 58 "File already exists" when `to` exists, and 75 "Path/file access error" when
// the system refuses.
void RenameFile(const QString& from, const QString& to);

} // namespace tl
