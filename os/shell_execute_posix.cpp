#include "os/shell_execute.h"
#include "os/shell_execute_os.h"

#include <QVariant>
#include <cerrno>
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

namespace {

// The group that the started program leads, by its number, which the group keeps for as long as
// any of its programs lives; the process forgets the number once the program has ended.
constexpr char kGroup[] = "tessellink.group";

pid_t GroupOf(const QProcess& process) {
    return static_cast<pid_t>(process.property(kGroup).toLongLong());
}

} // namespace

// The group is the program's own from its first instruction.
void StartGroup(QProcess& process) {
    process.setProperty(kGroup, process.processId());
}

} // namespace tl::shell

namespace tl {

void EndProgramTree(QProcess& process, EndStyle style) {
    if (const pid_t group = shell::GroupOf(process); group > 0)
        ::kill(-group, style == EndStyle::Asked ? SIGTERM : SIGKILL);
}

bool ProgramTreeEnded(QProcess& process) {
    const pid_t group = shell::GroupOf(process);
    return group <= 0 || (::kill(-group, 0) != 0 && errno == ESRCH);
}

} // namespace tl
