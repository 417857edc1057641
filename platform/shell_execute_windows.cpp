#include "platform/shell_execute.h"
#include "platform/shell_execute_os.h"

#include <QDir>
#include <QProcessEnvironment>
#include <qt_windows.h>

namespace tl::shell {

Kind KindOf(const QFileInfo& info) {
    const QString suffix = info.suffix().toLower();
    if (suffix == u"bat" || suffix == u"cmd")
        return Kind::Script;
    if (suffix == u"exe" || suffix == u"com")
        return Kind::Program;
    return Kind::Unknown;
}

void SetCommand(QProcess& process, const QString& path, Kind kind, const QString& parameters) {
    if (kind != Kind::Script) {
        process.setProgram(QDir::toNativeSeparators(path));
        process.setNativeArguments(parameters);
        return;
    }
    // The command interpreter reads its own command line: /s makes it drop only the outer pair
    // of quotes, so the quoted script path stays one word whatever it contains. It would also
    // expand %NAME% in the path (a folder may be called "%USERNAME%"), so a script in the
    // working folder, as the merge script is, is named without its folder.
    const QFileInfo script(path);
    const bool inWorkingFolder =
        !process.workingDirectory().isEmpty() &&
        QFileInfo(process.workingDirectory()).canonicalFilePath() == script.canonicalPath();
    const QString name =
        inWorkingFolder ? script.fileName() : QDir::toNativeSeparators(script.absoluteFilePath());
    process.setProgram(QProcessEnvironment::systemEnvironment().value(QStringLiteral("ComSpec"),
                                                                      QStringLiteral("cmd.exe")));
    const QString tail = parameters.isEmpty() ? QString() : QLatin1Char(' ') + parameters;
    process.setNativeArguments(QStringLiteral("/d /s /c \"\"%1\"%2\"").arg(name, tail));
}

void SetWindow(QProcess& process, int showCommand) {
    process.setCreateProcessArgumentsModifier(
        [showCommand](QProcess::CreateProcessArguments* args) {
            args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
            args->startupInfo->wShowWindow = static_cast<WORD>(showCommand);
            if (showCommand == 0)
                args->flags |= CREATE_NO_WINDOW;
        });
}

// A process tree is ended from outside with taskkill; nothing to arrange before the start.
void SetGroup(QProcess&) {}

} // namespace tl::shell

namespace tl {

// Windows has no signal to ask with: the tree ends at once either way. Where taskkill cannot
// end a tree (wine's knows no /T) the program itself is ended, which stops a script where it
// stands; a program it started runs on to its own end.
void EndProgramTree(QProcess& process, EndStyle) {
    const qint64 pid = process.processId();
    if (pid <= 0)
        return;
    const int ended = QProcess::execute(
        QStringLiteral("taskkill"),
        {QStringLiteral("/T"), QStringLiteral("/F"), QStringLiteral("/PID"), QString::number(pid)});
    if (ended != 0)
        process.kill();
}

} // namespace tl
