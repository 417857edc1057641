#include "join/process_launcher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <limits>

namespace tl {
namespace {

// Added to a failure code that has no error number of its own.
constexpr int kErrorBase = -2147220456;
// Added to an error number to make RunAndWait's result for a failed launch.
constexpr qint64 kLaunchResultBase = -2147221504;

QString ErrorSource() {
    return QFileInfo(QCoreApplication::applicationFilePath()).baseName() + QLatin1String(".GShell");
}

int LaunchResult(int errorNumber) {
    const qint64 sum = kLaunchResultBase + errorNumber;
    return sum < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                 : static_cast<int>(sum);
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

Launch RunAndWait(const QString& file, int& windowStyle, const QString& workingFolder,
                  const QProcessEnvironment& variables) {
    if (windowStyle < kHiddenWindow || windowStyle > kDefaultWindowStyle)
        windowStyle = kDefaultWindowStyle;
    Launch launch;
    try {
        ShellLaunch started =
            ShellExecuteFile(file, windowStyle, QString(), workingFolder, variables);
        launch.program = std::make_unique<RunningProgram>(std::move(started.process),
                                                          RunningProgram::Stop::Tree);
    } catch (const ShellError& error) {
        launch.status = LaunchResult(error.number());
        launch.error = error;
    }
    return launch;
}

} // namespace tl
