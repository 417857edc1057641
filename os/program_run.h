#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tl {

// How a program run to its end went.
struct ProgramOutput {
    // It started and ended by itself within the time given; otherwise it never started, crashed
    // or was stopped, and the fields below tell nothing.
    bool ended = false;
    int exitCode = 0;
    QByteArray standardOutput;
    QByteArray errorOutput;
};

// The ending of program files on this system: ".exe" on Windows, none elsewhere.
#if defined(Q_OS_WIN)
inline constexpr auto kProgramSuffix = ".exe";
#else
inline constexpr auto kProgramSuffix = "";
#endif

// Runs `program` with `arguments`, each handed over as one argument that no shell reads, without
// a window of its own, and keeps what it prints. The event loop runs meanwhile, so the window
// stays responsive; a program still running after `timeoutMs` is stopped.
ProgramOutput RunProgram(const QString& program, const QStringList& arguments, int timeoutMs);

} // namespace tl
