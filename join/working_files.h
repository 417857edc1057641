#pragma once

#include <QString>

namespace tl {

// The environment variable in which a join run tells the merge script where the joiner lies.
// The script's current folder is the working folder, which for an installation is the user's
// own, not the script's; and its own folder, %~dp0 in Merge.bat, is expanded once more by
// wine's command interpreter, so that a folder called like a variable ("100%USERNAME%50%")
// changes its name.
inline constexpr auto kJoinerVariable = "TESSELLINK_JOINER";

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
    QString script; // the merge script in the application folder: Merge.bat on Windows,
                    // Merge.sh elsewhere
    QString joiner; // the joiner beside it, named to it in kJoinerVariable
};

// Where a join run keeps its working files, without a trailing separator: the application
// folder when the user may write there, as in a portable copy; otherwise the user's own data
// folder for the program, created here when missing. An installation (under /usr, in Program
// Files or in the user's programs folder) marks its application folder with the file
// `installed` and is never written into, also not where its user may: root, an administrator,
// the owner of a per-user installation. Its uninstaller then removes everything it installed
// and finds nothing else. When the user's folder cannot be created either, its path is still
// the answer: the run's first copy then fails with a message that names it.
QString WorkingFolder(const QString& applicationFolder);

// Gives the file `from` the name `to`. Throws RuntimeError 53 "File not found" when `from` is
// missing, 58 "File already exists" when `to` exists, and 75 "Path/file access error" when
// the system refuses.
void RenameFile(const QString& from, const QString& to);

} // namespace tl
