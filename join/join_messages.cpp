#include "join/join_messages.h"

#include "fsutil/path.h"

#include <QMap>
#include <QStringList>
#include <algorithm>

namespace tl {
namespace {

// Paragraphs are separated as in every other message of the program.
const QString kParagraph = QStringLiteral("\r\r");
const QString kStopped = kParagraph + QLatin1String(kStoppedMessage);

// How the merge script's joiner speaks: its name before each line, the working files in single
// quotes, and an option the window does not offer.
const QString kJoinerPrefix = QStringLiteral("tessellink-join: ");
const QString kWarningPrefix = QStringLiteral("warning: ");
const QString kForceHint = QStringLiteral("; use --force to join them anyway");
// The running result as the merge scripts hand it to the joiner: Merge.sh grows 1.flv in place,
// Merge.bat renames it to merge.flv first.
const QStringList kRunningResult = {QStringLiteral("'1.flv'"), QStringLiteral("'merge.flv'")};
const QString kNextInput = QStringLiteral("'2.flv'");

QString Quoted(const QString& path) {
    return QLatin1Char('"') + path + QLatin1Char('"');
}

bool NamesRunningResult(const QString& line) {
    return std::any_of(kRunningResult.cbegin(), kRunningResult.cend(),
                       [&](const QString& name) { return line.contains(name); });
}

bool IsWarning(const QString& line) {
    return line.startsWith(kJoinerPrefix + kWarningPrefix);
}

// The running result is a copy of row 1 in pass 2 and the join of several rows later on.
QString RunningResultName(int pass) {
    return pass == 2 ? QStringLiteral("the file before it") : QStringLiteral("the files before it");
}

// One line of the joiner in the words of the list: `input` for the next input, `before` for the
// running result, no program name and no option the window does not have.
QString InUserTerms(QString line, const QString& input, const QString& before) {
    if (line.startsWith(kJoinerPrefix))
        line.remove(0, kJoinerPrefix.size());
    if (line.startsWith(kWarningPrefix))
        line.remove(0, kWarningPrefix.size());
    line.remove(kForceHint);
    line.replace(kNextInput, Quoted(FileNameOf(input)));
    for (const QString& name : kRunningResult)
        line.replace(name, before);
    if (!line.isEmpty())
        line[0] = line[0].toUpper();
    return line;
}

QStringList LinesOf(const RunResult& run) {
    return run.errorOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

QString CopyFailedMessage(const QString& input, const QString& workingFile) {
    return QStringLiteral("Could not copy %1 to %2.").arg(Quoted(input), Quoted(workingFile)) +
           kStopped;
}

QString ScriptNotStartedMessage(const QString& script, const ShellError& error) {
    const QString reason = error.reason().isEmpty()
                               ? QString()
                               : QLatin1String(" (") + error.reason() + QLatin1Char(')');
    return QStringLiteral("Could not start the merge script %1: %2%3")
               .arg(Quoted(script), error.description(), reason) +
           kStopped;
}

QString OutputIsListedMessage(const QString& listed) {
    return QStringLiteral("The joined file would replace %1, which is one of the files to join. "
                          "Please select another folder.")
        .arg(Quoted(listed));
}

QString OutputFailedMessage(const QString& outputPath) {
    return QStringLiteral("Could not write %1.").arg(Quoted(outputPath)) + kStopped;
}

QString MergeFailedMessage(const QString& input, const PassOutput& failed) {
    QString reason;
    // The joiner's own error comes last, after any warnings.
    const QStringList lines = LinesOf(failed.run);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!IsWarning(*line)) {
            reason = InUserTerms(*line, input, RunningResultName(failed.pass));
            break;
        }
    }
    if (reason.isEmpty())
        reason = QStringLiteral("The merge script ended with exit status %1.")
                     .arg(QString::number(failed.run.status));
    else if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    return QStringLiteral("Could not join %1.").arg(Quoted(input)) + kParagraph + reason + kStopped;
}

QString JoinDetails(const QStringList& rows, const QList<PassOutput>& outputs,
                    const QString& script) {
    // Row number to its lines, in the order of the list.
    QMap<int, QStringList> blocks;
    for (const PassOutput& output : outputs) {
        const int pass = output.pass;
        if (pass < 2 || pass > rows.size())
            continue;
        const QString& input = rows[pass - 1];
        if (output.failed) {
            blocks[pass].append(QStringLiteral("The merge script %1 ended with exit status %2:")
                                    .arg(Quoted(script), QString::number(output.run.status)));
            blocks[pass].append(LinesOf(output.run));
            continue;
        }
        for (const QString& line : LinesOf(output.run)) {
            // In pass 2 the running result is row 1 itself: what concerns it alone is its own.
            if (pass == 2 && NamesRunningResult(line) && !line.contains(kNextInput))
                blocks[1].append(InUserTerms(line, input, Quoted(FileNameOf(rows[0]))));
            else
                blocks[pass].append(InUserTerms(line, input, RunningResultName(pass)));
        }
    }
    QStringList text;
    for (auto block = blocks.cbegin(); block != blocks.cend(); ++block)
        text.append(rows[block.key() - 1] + QLatin1String(":\n") + block.value().join(u'\n'));
    return text.join(QLatin1String("\n\n"));
}

} // namespace tl
