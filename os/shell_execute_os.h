#pragma once

// What each system does its own way when the shell opens a file; shell_execute.cpp does the rest.

#include <QFileInfo>
#include <QProcess>
#include <QString>

namespace tl::shell {

enum class Kind { Program, Script, Unknown };

// How the shell would open the file, judged by its name (and on Unix by its execute right).
Kind KindOf(const QFileInfo& info);

// Sets what the process runs: the program itself, or a script's interpreter with the script.
// The process's working folder is set already.
void SetCommand(QProcess& process, const QString& path, Kind kind, const QString& parameters);

// Gives the program's window the look the show-window code asks for, where there are such
// windows.
void SetWindow(QProcess& process, int showCommand);

// Lets the started program and every program it starts be ended together, where the system
// needs that arranged before the start.
void SetGroup(QProcess& process);
// The other half of SetGroup, once the process has started.
void StartGroup(QProcess& process);

} // namespace tl::shell
