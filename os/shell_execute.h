#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <memory>

namespace tl {

// The file name ending of the scripts this system's shell runs for the program: batch files on
// Windows, shell scripts elsewhere.
#if defined(Q_OS_WIN)
inline constexpr auto kScriptSuffix = ".bat";
#else
inline constexpr auto kScriptSuffix = ".sh";
#endif

// The shell's return codes that the launch produces itself. Codes 0 to 32 mean failure; any
// greater value means the shell accepted the request.
namespace shellcode {
inline constexpr int kOutOfResources = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;
inline constexpr int kBadFormat = 11;
inline constexpr int kNoAssociation = 31;
inline constexpr int kLastFailure = 32;
inline constexpr int kStarted = 42;
} // namespace shellcode

// The outcome of one launch: the shell's code and, when it accepted, the program it started.
struct ShellLaunch {
    int code = shellcode::kOutOfResources;
    std::unique_ptr<QProcess> process;
    // When the file passed every check but the system would not start it: the program it
    // tried and the system's words, which the error message shows.
    QString reason;
};

// Opens `file` as the shell does for the kinds of file the program starts: a program directly,
// a script through its interpreter (the command interpreter for .bat and .cmd on Windows,
// /bin/sh for .sh elsewhere). A name enclosed in double quotes is taken without them. The file
// name is never read by a shell, so no character in it can change what is run.
//
// parameters: split into arguments as a command line would be. workingFolder: where the
// program runs; empty means the current folder. showCommand: the look of the program's window
// (the show-window codes, 0 hidden to 6 minimised); only Windows has such windows. variables:
// set for the program on top of this program's own environment.
//
// The started process reads nothing and its standard output is discarded; its error output is
// left to the caller to read. It and every program it starts can be ended together with
// EndProgramTree.
ShellLaunch ShellExecuteOpen(const QString& file, const QString& parameters,
                             const QString& workingFolder, int showCommand,
                             const QProcessEnvironment& variables = {});

// How a program that ShellExecuteOpen started is ended before its time.
enum class EndStyle {
    // Every program of the tree is asked to end and may first clean up after itself; a script
    // itself waits until the programs it started have ended, so its end is the tree's end.
    Asked,
    // Every program of the tree ends at once.
    Forced,
};

// Ends the program that `process` runs and every program it started. Returns at once; the
// caller waits for the process's end.
void EndProgramTree(QProcess& process, EndStyle style);

} // namespace tl
