#pragma once

#include "join/joiner_protocol.h"
#include "join/process_launcher.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tl {

// The plain messages of a join run.
inline constexpr auto kTooFewFilesMessage = "Must be more than 1 files.";
inline constexpr auto kNoOutputFolderMessage =
    "Folder does not exist. Please select another folder.";
inline constexpr auto kDoneMessage = "Done.";
inline constexpr auto kStopQuestion = "Stop joining?";
inline constexpr auto kStoppedMessage = "Joining was stopped.";
inline constexpr auto kReplaceQuestion = "joined.flv already exists in this folder. Replace it?";
inline constexpr auto kWorkingFilesInUseMessage =
    "Another join is using the working files. Please try again when it has finished.";

// A run that cannot go on stops with one of these, naming the file it could not get.

// An input could not be copied into its working file (it vanished, cannot be read, or the
// disk is full).
QString CopyFailedMessage(const QString& input, const QString& workingFile);

// The merge script could not be started.
QString ScriptNotStartedMessage(const QString& script, const ShellError& error);

// The joined file would replace `listed`, one of the files to join.
QString OutputIsListedMessage(const QString& listed);

// The joined file could not be written into the output folder.
QString OutputFailedMessage(const QString& outputPath);

// What the merge script said in one pass, the one that joined row `pass` (2 or more) of the list
// to the rows before it. A script that runs our joiner passes on its lines for programs, and those
// say everything; one that does not is only heard in its plain lines, of which the first few are
// kept, and the last.
class PassOutput {
public:
    explicit PassOutput(int number) : pass(number) {}

    // One of the joiner's lines, passed on by the script.
    void heard(const JoinerLine& line);
    // One line of the script's error output that is not the joiner's for programs.
    void addPlain(const QString& line);
    // Whether the script passed on the joiner's lines.
    bool spoke() const { return spoke_; }

    int pass;
    int status = 0;      // the script's exit status
    bool failed = false; // the pass stopped the run
    QList<JoinerProblem> warnings;
    std::optional<JoinerProblem> error;
    QStringList plainLines;
    QString lastPlainLine;

private:
    qsizetype plainBytes_ = 0;
    bool spoke_ = false;
};

// The merge script ended without its sign of success in `failed`'s pass, in which it joined
// `input`: names the input and the reason the joiner gave, in the words of the list, not of the
// working files.
QString MergeFailedMessage(const QString& input, const PassOutput& failed);

// The details of a run's last message: what the merge script said in each pass, one block per
// input, each headed by the listed file it concerns. `rows` are the run's inputs, row 1 first;
// `script` is named where a pass failed, whose block keeps the output as it was written. Empty
// when the script said nothing.
QString JoinDetails(const QStringList& rows, const QList<PassOutput>& outputs,
                    const QString& script);

} // namespace tl
