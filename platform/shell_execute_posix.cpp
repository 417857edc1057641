#include "platform/shell_execute_os.h"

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

} // namespace tl::shell
