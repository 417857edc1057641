#include "os/shell_execute.h"
#include "os/shell_execute_os.h"

#include <csignal>
#include <unistd.h>

namespace tl::shell {

Kind KindOf(const QFileInfo& info) {
    if (info.suffix().toLower() == u"sh")
        return Kind::Script;
    return info.isExecutable() ? Kind::Program : Kind::Unknown;
}

void SetCommand(QProcess& process, const QString& path, Kind kind, const QString& parameters) {
    QStringList arguments = QProcess::splitCommand(parameters);
    if (kind == Kind::Script) {
        arguments.prepend(path);
        process.setProgram(QStringLiteral("/bin/sh"));
    } else {
        process.setProgram(path);
    }
    process.setArguments(arguments);
}

// Unix programs have no window of their own to show or hide.
void SetWindow(QProcess&, int) {}

// The started program leads a process group of its own, so that the programs a script starts can
// be ended with it. It starts with the termination signal ignored, which a shell keeps ignoring
// while the programs it runs get it: asked to end, a script thus waits for them to clean up.
void SetGroup(QProcess& process) {
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::signal(SIGTERM, SIG_IGN);
    });
}

// The group is the program's own from its first instruction; nothing is left to do.
void StartGroup(QProcess&) {}

} // namespace tl::shell

namespace tl {

void EndProgramTree(QProcess& process, EndStyle style) {
    const qint64 pid = process.processId();
    if (pid <= 0)
        return;
    ::kill(-static_cast<pid_t>(pid), style == EndStyle::Asked ? SIGTERM : SIGKILL);
}

} // namespace tl
