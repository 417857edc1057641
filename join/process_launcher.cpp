#include "join/process_launcher.h"

#include "os/system_text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <limits>

namespace tl {
namespace {

// Added to a failure code that has no error number of its own.
constexpr int kErrorBase = -2147220456;
// Added to an error number to make RunAndWait's result for a failed launch.
constexpr qint64 kLaunchResultBase = -2147221504;

// What the error output may tell the user: a few lines are enough to say what went wrong.
constexpr int kErrorOutputLines = 5;
constexpr qsizetype kErrorOutputBytes = 4096;

// How long a program asked to end may take to clean up before it is ended by force.
constexpr int kStopGraceMs = 5000;
constexpr int kStopRepeatMs = 50;

QString ErrorSource() {
    return QFileInfo(QCoreApplication::applicationFilePath()).baseName() + QLatin1String(".GShell");
}

int LaunchResult(int errorNumber) {
    const qint64 sum = kLaunchResultBase + errorNumber;
    return sum < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                 : static_cast<int>(sum);
}

QString FirstLines(const QByteArray& output) {
    // The joiner writes UTF-8; the command interpreter's own messages come in the system's code
    // page.
    QStringList lines = FromUtf8OrSystem(output).split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    return lines.mid(0, kErrorOutputLines).join(QLatin1Char('\n'));
}

// Waits in a local event loop until the program has ended, keeping the start of its error
// output. The rest is read and dropped, so a chatty program never fills its pipe and stalls.
RunResult WaitForEnd(QProcess& process, StopSignal* stop) {
    QByteArray errorOutput;
    const auto collect = [&] {
        const QByteArray chunk = process.readAllStandardError();
        errorOutput.append(chunk.left(kErrorOutputBytes - errorOutput.size()));
    };
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, collect);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // The request is repeated until the program ends: a program that has only just started may
    // not listen yet. Past the grace time the tree is ended by force.
    QElapsedTimer clock;
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, &loop, [&] {
        EndProgramTree(process, EndStyle::Asked);
        if (clock.hasExpired(kStopGraceMs))
            EndProgramTree(process, EndStyle::Forced);
    });
    const auto end = [&] {
        clock.start();
        EndProgramTree(process, EndStyle::Asked);
        ask.start(kStopRepeatMs);
    };
    if (stop)
        stop->whileWaiting(end);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (stop)
        stop->whileWaiting({});
    collect();

    RunResult result;
    result.stopped = stop && stop->requested();
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.errorOutput = FirstLines(errorOutput);
    return result;
}

// The error that a failure code of ShellExecuteOpen stands for.
ShellError ShellFailure(const ShellLaunch& launch) {
    const auto failure = [&](int number, const char* message) {
        return ShellError(number, ErrorSource(), QString::fromLatin1(message), launch.reason);
    };
    const int code = launch.code;
    switch (code) {
    case shellcode::kFileNotFound:
        return failure(53, "File not found");
    case shellcode::kPathNotFound:
        return failure(76, "Path not found");
    case shellcode::kAccessDenied:
        return failure(75, "Path/file access error");
    case shellcode::kBadFormat:
        return failure(code + kErrorBase, "The executable file is invalid or corrupt");
    case shellcode::kNoAssociation:
        return failure(code + kErrorBase, "No application is associated with this file type.");
    default:
        return failure(code + kErrorBase, "An error occurred occurred whilst trying to open or "
                                          "print the selected file.");
    }
}

} // namespace

int LaunchWindowStyle(const QString& file, int windowStyle, const QString& parameters,
                      const QString& workingFolder) {
    if (parameters.isEmpty() && workingFolder.isEmpty())
        return kNormalWindow;
    if (file.toUpper().contains(QLatin1String(".EXE")))
        return kHiddenWindow;
    return windowStyle;
}

ShellLaunch ShellExecuteFile(const QString& file, int windowStyle, const QString& parameters,
                             const QString& workingFolder, const QProcessEnvironment& variables) {
    ShellLaunch launch = ShellExecuteOpen(
        file, parameters, workingFolder,
        LaunchWindowStyle(file, windowStyle, parameters, workingFolder), variables);
    if (launch.code <= shellcode::kLastFailure)
        throw ShellFailure(launch);
    return launch;
}

RunResult RunAndWait(const QString& file, int& windowStyle, const QString& workingFolder,
                     StopSignal* stop, const QProcessEnvironment& variables) {
    if (windowStyle < kHiddenWindow || windowStyle > kDefaultWindowStyle)
        windowStyle = kDefaultWindowStyle;
    if (stop && stop->requested()) {
        RunResult result;
        result.stopped = true;
        return result;
    }
    ShellLaunch launch;
    try {
        launch = ShellExecuteFile(file, windowStyle, QString(), workingFolder, variables);
    } catch (const ShellError& error) {
        RunResult result;
        result.status = LaunchResult(error.number());
        result.launchError = error;
        return result;
    }
    return WaitForEnd(*launch.process, stop);
}

} // namespace tl
