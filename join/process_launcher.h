#pragma once

#include "join/running_program.h"
#include "os/runtime_error.h"
#include "os/shell_execute.h"

#include <QProcessEnvironment>
#include <QString>
#include <memory>
#include <optional>

namespace tl {

// The error a failed launch raises: number and message from the shell's failure code, and as
// source the program's own name followed by ".GShell".
class ShellError : public RuntimeError {
public:
    ShellError(int number, QString source, const QString& description, QString reason = {})
        : RuntimeError(number, description), source_(std::move(source)),
          reason_(std::move(reason)) {}

    const QString& source() const { return source_; }
    // What the system said, when the file passed every check and still would not start.
    const QString& reason() const { return reason_; }

private:
    QString source_;
    QString reason_;
};

// The window styles a launch may ask for: the show-window codes 0 (hidden) to 6 (minimised).
inline constexpr int kHiddenWindow = 0;
inline constexpr int kNormalWindow = 1;
inline constexpr int kDefaultWindowStyle = 6;

// What RunAndWait started.
struct Launch {
    // The program, whose end the caller waits for; none when the launch failed.
    std::unique_ptr<RunningProgram> program;
    // Why the launch failed, when it did.
    std::optional<ShellError> error;
    // For a failed launch, the error's number plus -2147221504, or the lowest integer where that
    // sum would not fit.
    int status = 0;
};

// The window style a launch actually uses: a file started with neither parameters nor working
// folder gets a normal window; otherwise any file with ".EXE" in its name (in any letter case)
// runs hidden, and every other file with the style asked for.
int LaunchWindowStyle(const QString& file, int windowStyle, const QString& parameters,
                      const QString& workingFolder);

// Opens `file` through the shell with the window style that LaunchWindowStyle gives, and
// `variables` set in its environment. Throws ShellError when the shell refuses, with the number
// and message its failure code stands for.
ShellLaunch ShellExecuteFile(const QString& file, int windowStyle, const QString& parameters,
                             const QString& workingFolder,
                             const QProcessEnvironment& variables = {});

// Opens `file` through the shell in `workingFolder` with `variables` set in its environment, and
// hands back the running program, which signals its end (with its exit status) once it and every
// program it started have ended: the caller waits for that while the event loop turns, so the
// window stays responsive and other handlers may run. A window style outside 0 to 6 becomes 6,
// in the caller's variable too. A launch failure shows no message: it is returned.
Launch RunAndWait(const QString& file, int& windowStyle, const QString& workingFolder,
                  const QProcessEnvironment& variables = {});

} // namespace tl
