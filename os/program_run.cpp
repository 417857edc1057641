#include "os/program_run.h"

#include "os/shell_execute_os.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace tl {

ProgramOutput RunProgram(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProgram(program);
    process.setArguments(arguments);
    shell::SetWindow(process, 0); // a console program runs without a console window

    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start();
    if (process.state() != QProcess::NotRunning)
        loop.exec();

    ProgramOutput output;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        return output;
    }
    output.ended =
        process.error() == QProcess::UnknownError && process.exitStatus() == QProcess::NormalExit;
    // What a crashed program left, or the system's crash report (wine's debugger writes it into
    // the program's output), is not its answer.
    if (!output.ended)
        return output;
    output.exitCode = process.exitCode();
    output.standardOutput = process.readAllStandardOutput();
    output.errorOutput = process.readAllStandardError();
    return output;
}

} // namespace tl
