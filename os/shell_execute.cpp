/*
 * Opens a program or script as the shell would. The name is unquoted and the file is checked in
 * the shell's own order, so the same failure codes come back. A QProcess is then started, with its
 * command, window and group set through the shell:: functions. SetCommand must follow the working
 * folder, SetGroup must come before the start, and StartGroup only after a confirmed start.
 */
#include "os/shell_execute.h"

#include "os/shell_execute_os.h"

namespace tl {
namespace {

using shell::Kind;

QString Unquoted(const QString& file) {
    const QChar quote = u'"';
    // Only one enclosing pair is removed, and only when both ends hold a quote; a lone quote
    // character stays as it is.
    if (file.size() >= 2 && file.startsWith(quote) && file.endsWith(quote))
        return file.mid(1, file.size() - 2);
    return file;
}

// The failures the shell finds before it starts anything, in the order it meets them.
int RefusalOf(const QFileInfo& info, Kind kind, const QString& workingFolder) {
    // The containing folder is tested first, so "C:\missing\a.exe" gives kPathNotFound rather than
    // kFileNotFound.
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

} // namespace

ShellLaunch ShellExecuteOpen(const QString& file, const QString& parameters,
                             const QString& workingFolder, int showCommand,
                             const QProcessEnvironment& variables) {
    const QString path = Unquoted(file);
    // An empty name, or a bare pair of quotes that unquotes to one, counts as file not found.
    if (path.isEmpty())
        return {shellcode::kFileNotFound, nullptr, {}};
    const QFileInfo info(path);
    const Kind kind = shell::KindOf(info);
    if (const int refusal = RefusalOf(info, kind, workingFolder); refusal != shellcode::kStarted)
        return {refusal, nullptr, {}};

    auto process = std::make_unique<QProcess>();
    process->setStandardInputFile(QProcess::nullDevice());
    // Standard output is discarded, while error output stays a pipe for the caller to read.
    process->setStandardOutputFile(QProcess::nullDevice());
    if (!workingFolder.isEmpty())
        process->setWorkingDirectory(workingFolder);
    if (!variables.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(variables);
        process->setProcessEnvironment(environment);
    }
    shell::SetCommand(*process, info.absoluteFilePath(), kind, parameters);
    // SetWindow comes before SetGroup because, on Windows, SetGroup chains onto the modifier that
    // SetWindow installed.
    shell::SetWindow(*process, showCommand);
    shell::SetGroup(*process);
    process->start();
    // On failure no process is handed back, and this QProcess is destroyed on return.
    if (!process->waitForStarted(-1)) {
        // The file passed every test above, so what failed is the program itself, or for a
        // script the interpreter that should have run it.
        return {kind == Kind::Script ? shellcode::kNoAssociation : shellcode::kBadFormat, nullptr,
                process->program() + QLatin1String(": ") + process->errorString()};
    }
    // Needs the process id, which exists only once the start has succeeded.
    shell::StartGroup(*process);
    return {shellcode::kStarted, std::move(process), {}};
}

} // namespace tl
