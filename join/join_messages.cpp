#include "join/join_messages.h"

namespace tl {
namespace {

// Paragraphs are separated as in every other message of the program.
const QString kStopped = QStringLiteral("\r\rJoining was stopped.");

QString Quoted(const QString& path) {
    return QLatin1Char('"') + path + QLatin1Char('"');
}

} // namespace

QString CopyFailedMessage(const QString& input, const QString& workingFile) {
    return QStringLiteral("Could not copy %1 to %2.").arg(Quoted(input), Quoted(workingFile)) +
           kStopped;
}

QString ScriptNotStartedMessage(const QString& script, const ShellError& error) {
    return QStringLiteral("Could not start the merge script %1: %2")
               .arg(Quoted(script), error.description()) +
           kStopped;
}

QString MergeFailedMessage(const QString& script, const QString& input, const RunResult& run) {
    QString text = QStringLiteral("The merge script %1 could not join %2 (exit status %3).")
                       .arg(Quoted(script), Quoted(input), QString::number(run.status));
    if (!run.errorOutput.isEmpty())
        text += QLatin1String("\r\r") + QString(run.errorOutput).replace(u'\n', u'\r');
    return text + kStopped;
}

QString OutputFailedMessage(const QString& outputPath) {
    return QStringLiteral("Could not write %1.").arg(Quoted(outputPath)) + kStopped;
}

} // namespace tl
