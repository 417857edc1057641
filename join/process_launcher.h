#pragma once

#include "os/runtime_error.h"
#include "os/shell_execute.h"

#include <QString>
#include <functional>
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

// What RunAndWait learned about the program it ran.
struct RunResult {
    // The exit status once the program has ended (-1 when it was killed); for a launch
    // failure, the error's number plus -2147221504, or the lowest integer where that sum would
    // not fit.
    int status = 0;
    // Why the launch failed, when it did.
    std::optional<ShellError> launchError;
    // The first lines the program wrote to its error output.
    QString errorOutput;
    // The program was ended through a StopSignal before it ended by itself.
    bool stopped = false;
};

// Lets a handler that runs while RunAndWait waits (the user's Cancel) end the program waited
// for, together with every program it started.
class StopSignal {
public:
    // Ends the program being waited for, if any; RunAndWait returns once it has ended. Only the
    // first request counts: asking again would cut the program's cleaning up short.
    void request() {
        if (requested_)
            return;
        requested_ = true;
        if (end_)
            end_();
    }
    bool requested() const { return requested_; }

    // For RunAndWait: what request() does while a program runs.
    void whileWaiting(std::function<void()> end) { end_ = std::move(end); }

private:
    bool requested_ = false;
    std::function<void()> end_;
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

// Opens `file` through the shell in `workingFolder` and waits until the program has ended; the
// event loop runs meanwhile, so the window stays responsive and other handlers may run. A
// window style outside 0 to 6 becomes 6, in the caller's variable too. A launch failure shows
// no message: it is returned. A request on `stop` during the wait asks the program (and what it
// started) to end, and forces it after a grace time; with a request already made, nothing is
// started. `variables` are set in the program's environment.
RunResult RunAndWait(const QString& file, int& windowStyle, const QString& workingFolder,
                     StopSignal* stop = nullptr, const QProcessEnvironment& variables = {});

} // namespace tl
