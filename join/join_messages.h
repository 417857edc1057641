#pragma once

#include "join/process_launcher.h"

#include <QString>

namespace tl {

// The plain messages of a join run.
inline constexpr auto kTooFewFilesMessage = "Must be more than 1 files.";
inline constexpr auto kNoOutputFolderMessage =
    "Folder does not exist. Please select another folder.";
inline constexpr auto kDoneMessage = "Done.";

// A run that cannot go on stops with one of these, naming the file it could not get.

// An input could not be copied into its working file (it vanished, cannot be read, or the
// disk is full).
QString CopyFailedMessage(const QString& input, const QString& workingFile);

// The merge script could not be started.
QString ScriptNotStartedMessage(const QString& script, const ShellError& error);

// The merge script ended without its sign of success.
QString MergeFailedMessage(const QString& script, const QString& input, const RunResult& run);

// The joined file could not be written into the output folder.
QString OutputFailedMessage(const QString& outputPath);

} // namespace tl
