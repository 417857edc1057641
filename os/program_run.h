#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

namespace tl {

// The ending of program files on this system: ".exe" on Windows, none elsewhere.
#if defined(Q_OS_WIN)
inline constexpr auto kProgramSuffix = ".exe";
#else
inline constexpr auto kProgramSuffix = "";
#endif

// Starts `program` with `arguments`, each handed over as one argument that no shell reads, without
// a window of its own and with `variables` set on top of this program's environment. It reads
// nothing; what it prints is left for the caller to read. Returns once the program has started or
// has failed to, which the process's state (not running) and its error then tell.
std::unique_ptr<QProcess> StartProgram(const QString& program, const QStringList& arguments,
                                       const QProcessEnvironment& variables = {});

} // namespace tl
