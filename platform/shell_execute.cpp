#include "platform/shell_execute.h"

#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <unistd.h>
#endif

#if defined(Q_OS_WIN)
#include <QDir>
#include <QProcessEnvironment>
#include <qt_windows.h>
#endif

namespace tl {
namespace {

enum class Kind { Program, Script, Unknown };

QString Unquoted(const QString& file) {
    const QChar quote = u'"';
    if (file.size() >= 2 && file.startsWith(quote) && file.endsWith(quote))
        return file.mid(1, file.size() - 2);
    return file;
}

Kind KindOf(const QFileInfo& info) {
    const QString suffix = info.suffix().toLower();
#if defined(Q_OS_WIN)
    if (suffix == u"bat" || suffix == u"cmd")
        return Kind::Script;
    if (suffix == u"exe" || suffix == u"com")
        return Kind::Program;
    return Kind::Unknown;
#else
    if (suffix == u"sh")
        return Kind::Script;
    return info.isExecutable() ? Kind::Program : Kind::Unknown;
#endif
}

// The failures the shell finds before it starts anything, in the order it meets them.
int RefusalOf(const QFileInfo& info, Kind kind, const QString& workingFolder) {
    if (!QFileInfo(info.absolutePath()).isDir())
        return shellcode::kPathNotFound;
    if (!info.isFile())
        return shellcode::kFileNotFound;
    if (!workingFolder.isEmpty() && !QFileInfo(workingFolder).isDir())
        return shellcode::kPathNotFound;
    if (kind == Kind::Unknown)
        return shellcode::kNoAssociation;
    if (!info.isReadable())
        return shellcode::kAccessDenied;
    return shellcode::kStarted;
}

void SetCommand(QProcess& process, const QString& path, Kind kind, const QString& parameters) {
#if defined(Q_OS_WIN)
    // The command interpreter reads its own command line: /s makes it drop only the outer pair
    // of quotes, so the quoted script path stays one word whatever it contains.
    const QString native = QDir::toNativeSeparators(path);
    const QString tail = parameters.isEmpty() ? QString() : QLatin1Char(' ') + parameters;
    if (kind == Kind::Script) {
        process.setProgram(QProcessEnvironment::systemEnvironment().value(
            QStringLiteral("ComSpec"), QStringLiteral("cmd.exe")));
        process.setNativeArguments(QStringLiteral("/d /s /c \"\"%1\"%2\"").arg(native, tail));
    } else {
        process.setProgram(native);
        process.setNativeArguments(parameters);
    }
#else
    QStringList arguments = QProcess::splitCommand(parameters);
    if (kind == Kind::Script) {
        arguments.prepend(path);
        process.setProgram(QStringLiteral("/bin/sh"));
    } else {
        process.setProgram(path);
    }
    process.setArguments(arguments);
#endif
}

void SetWindow([[maybe_unused]] QProcess& process, [[maybe_unused]] int showCommand) {
#if defined(Q_OS_WIN)
    process.setCreateProcessArgumentsModifier(
        [showCommand](QProcess::CreateProcessArguments* args) {
            args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
            args->startupInfo->wShowWindow = static_cast<WORD>(showCommand);
            if (showCommand == 0)
                args->flags |= CREATE_NO_WINDOW;
        });
#endif
}

// The started program leads a process group of its own, so that the programs a script starts can
// be ended with it. It starts with the termination signal ignored, which a shell keeps ignoring
// while the programs it runs get it: asked to end, a script thus waits for them to clean up.
void SetGroup([[maybe_unused]] QProcess& process) {
#if defined(Q_OS_UNIX)
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::signal(SIGTERM, SIG_IGN);
    });
#endif
}

} // namespace

ShellLaunch ShellExecuteOpen(const QString& file, const QString& parameters,
                             const QString& workingFolder, int showCommand) {
    const QString path = Unquoted(file);
    if (path.isEmpty())
        return {shellcode::kFileNotFound, nullptr};
    const QFileInfo info(path);
    const Kind kind = KindOf(info);
    if (const int refusal = RefusalOf(info, kind, workingFolder); refusal != shellcode::kStarted)
        return {refusal, nullptr};

    auto process = std::make_unique<QProcess>();
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    if (!workingFolder.isEmpty())
        process->setWorkingDirectory(workingFolder);
    SetCommand(*process, info.absoluteFilePath(), kind, parameters);
    SetWindow(*process, showCommand);
    SetGroup(*process);
    process->start();
    if (!process->waitForStarted(-1)) {
        // The file passed every test above, so what failed is the program itself, or for a
        // script the interpreter that should have run it.
        return {kind == Kind::Script ? shellcode::kNoAssociation : shellcode::kBadFormat, nullptr};
    }
    return {shellcode::kStarted, std::move(process)};
}

void EndProgramTree(QProcess& process, [[maybe_unused]] EndStyle style) {
    const qint64 pid = process.processId();
    if (pid <= 0)
        return;
#if defined(Q_OS_WIN)
    // Windows has no signal to ask with: the tree ends at once either way.
    QProcess::execute(QStringLiteral("taskkill"), {QStringLiteral("/T"), QStringLiteral("/F"),
                                                   QStringLiteral("/PID"), QString::number(pid)});
#else
    ::kill(-static_cast<pid_t>(pid), style == EndStyle::Asked ? SIGTERM : SIGKILL);
#endif
}

} // namespace tl
