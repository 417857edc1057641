#include "os/shell_execute.h"
#include "os/shell_execute_os.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QVariant>
#include <qt_windows.h>
#include <tlhelp32.h>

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

namespace {

// The job that the started program and everything it starts belong to.
constexpr char kJob[] = "tessellink.job";

// Lets the threads of a program that was started suspended run; false when none could be found.
bool ResumeThreads(DWORD pid) {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    bool resumed = false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != pid)
            continue;
        if (const HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
            resumed = ::ResumeThread(thread) != static_cast<DWORD>(-1) || resumed;
            ::CloseHandle(thread);
        }
    }
    ::CloseHandle(snapshot);
    return resumed;
}

} // namespace

// The program starts suspended, so that it joins its job (StartGroup) before it can start
// anything that would be left outside.
void SetGroup(QProcess& process) {
    const auto previous = process.createProcessArgumentsModifier();
    process.setCreateProcessArgumentsModifier([previous](QProcess::CreateProcessArguments* args) {
        if (previous)
            previous(args);
        args->flags |= CREATE_SUSPENDED;
    });
}

// A job ends as one, whatever the programs in it started and wherever they stand; taskkill's
// walk along parent ids can miss a program whose parent has already gone. A program that
// cannot join a job is still let run, and ended with taskkill.
void StartGroup(QProcess& process) {
    const auto pid = static_cast<DWORD>(process.processId());
    const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    const HANDLE program = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, pid);
    if (job && program && ::AssignProcessToJobObject(job, program)) {
        process.setProperty(kJob, QVariant::fromValue(reinterpret_cast<quintptr>(job)));
        QObject::connect(&process, &QObject::destroyed, [job] { ::CloseHandle(job); });
    } else if (job) {
        ::CloseHandle(job);
    }
    if (program)
        ::CloseHandle(program);
    if (!ResumeThreads(pid))
        process.kill(); // it would never run; its end is the failure the caller sees
}

} // namespace tl::shell

namespace tl {

// Windows has no signal to ask with: the tree ends at once either way. Without a job, where
// taskkill cannot end a tree (wine's knows no /T), the program itself is ended, which stops a
// script where it stands; a program it started runs on to its own end.
void EndProgramTree(QProcess& process, EndStyle) {
    if (const auto job = process.property(shell::kJob).value<quintptr>()) {
        ::TerminateJobObject(reinterpret_cast<HANDLE>(job), 1);
        return;
    }
    const qint64 pid = process.processId();
    if (pid <= 0)
        return;
    const int ended = QProcess::execute(
        QStringLiteral("taskkill"),
        {QStringLiteral("/T"), QStringLiteral("/F"), QStringLiteral("/PID"), QString::number(pid)});
    if (ended != 0)
        process.kill();
}

// Without a job there is nothing to ask: what taskkill could reach has ended with the program.
bool ProgramTreeEnded(QProcess& process) {
    const auto job = process.property(shell::kJob).value<quintptr>();
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    return !job ||
           !::QueryInformationJobObject(reinterpret_cast<HANDLE>(job),
                                        JobObjectBasicAccountingInformation, &accounting,
                                        sizeof accounting, nullptr) ||
           accounting.ActiveProcesses == 0;
}

} // namespace tl
