#pragma once

#include <QString>
#include <QStringList>

namespace tl {

// The files a join run shares with the merge script, all in the working folder. The run
// keeps its running result as `first`, places the next input as `second`, and the script
// joins the two into `merged` and leaves `marker` as its sign of success.
struct WorkingFiles {
    // Both folders without a trailing separator.
    WorkingFiles(const QString& applicationFolder, const QString& workingFolder);

    QString folder; // the working folder with one trailing separator
    QString first;  // 1.flv
    QString second; // 2.flv
    QString merged; // merge.flv
    QString marker; // temp.flv
    QString lock;   // held by the run that uses the others, so that no second run meddles
    QString script; // the merge script in the application folder: Merge.bat on Windows,
                    // Merge.sh elsewhere
};

// Removes the part files that a stopped run's joiner may have left beside the working files:
// each of `announced` (the joiner names its part files as it creates them) that is a file in the
// working folder, and, for a joiner ended before it could name one, those that the joiner's naming
// rule gives for the running result and that no live joiner still writes. The programs of the
// run must have ended.
void RemovePartFiles(const WorkingFiles& files, const QStringList& announced);

// Where a join run keeps its working files, without a trailing separator: the application
// folder when the user may write there, as in a portable copy; otherwise, as in an
// installation under /usr or Program Files, the user's own data folder for the program,
// created here when missing. When that cannot be created either, its path is still the
// answer: the run's first copy then fails with a message that names it.
QString WorkingFolder(const QString& applicationFolder);

// Gives the file `from` the name `to`. Throws RuntimeError 53 "File not found" when `from` is
// missing, 58 "File already exists" when `to` exists, and 75 "Path/file access error" when
// the system refuses.
void RenameFile(const QString& from, const QString& to);

} // namespace tl
