/*
 * Starts a program with no shell in between, reading from the null device, with optional variables
 * laid over the system environment.
 */
#include "os/program_run.h"

#include "os/shell_execute_os.h"

namespace tl {

std::unique_ptr<QProcess> StartProgram(const QString& program, const QStringList& arguments,
                                       const QProcessEnvironment& variables) {
    auto process = std::make_unique<QProcess>();
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProgram(program);
    process->setArguments(arguments);
    // An empty set keeps the inherited environment; otherwise each entry replaces a system
    // variable of the same name.
    if (!variables.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(variables);
        process->setProcessEnvironment(environment);
    }
    shell::SetWindow(*process, 0); // a console program runs without a console window
    process->start();
    // -1 waits without a time limit; a failed start shows in the returned process's state and
    // error.
    process->waitForStarted(-1);
    return process;
}

} // namespace tl
