#include "join/join_messages.h"

#include "fsutil/path.h"
#include "join/joiner_words.h"

#include <QMap>
#include <QStringList>

namespace tl {
namespace {

// Paragraphs are separated as in every other message of the program.
const QString kParagraph = QStringLiteral("\r\r");
const QString kStopped = kParagraph + QLatin1String(kStoppedMessage);

// What the details keep of a script that does not speak for programs: a few lines are enough to
// say what went wrong, and the last one says it most often.
constexpr qsizetype kPlainLines = 20;
constexpr qsizetype kPlainBytes = 8192;

QString Quoted(const QString& path) {
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// The running result is a copy of row 1 in pass 2 and the join of several rows later on.
QString RunningResultName(int pass) {
    return pass == 2 ? QStringLiteral("the file before it") : QStringLiteral("the files before it");
}

// The merge script calls the joiner with the running result first and the next input second;
// the file it writes is the running result too.
FileNames PassNames(const QString& runningResult, const QString& input) {
    return [runningResult, input](std::optional<int> file) {
        if (!file || *file == 0)
            return runningResult;
        if (*file == 1)
            return Quoted(FileNameOf(input));
        return QStringLiteral("input %1").arg(*file + 1);
    };
}

bool ConcernsRunningResult(const JoinerProblem& problem) {
    return problem.input ? *problem.input == 0 : problem.output;
}

QString WithFullStop(QString sentence) {
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    return sentence;
}

} // namespace

void PassOutput::heard(const JoinerLine& line) {
    spoke_ = true;
    if (line.kind == JoinerLine::Kind::Warning)
        warnings.append(line.problem);
    else if (line.kind == JoinerLine::Kind::Error)
        error = line.problem;
}

void PassOutput::addPlain(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    lastPlainLine = trimmed;
    if (plainLines.size() >= kPlainLines || plainBytes_ + trimmed.size() > kPlainBytes)
        return;
    plainLines.append(trimmed);
    plainBytes_ += trimmed.size();
}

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
    if (failed.error)
        reason = Worded(*failed.error, PassNames(RunningResultName(failed.pass), input));
    else if (!failed.spoke())
        reason = failed.lastPlainLine;
    if (reason.isEmpty())
        reason = QStringLiteral("The merge script ended with exit status %1")
                     .arg(QString::number(failed.status));
    return QStringLiteral("Could not join %1.").arg(Quoted(input)) + kParagraph +
           WithFullStop(Capitalized(reason)) + kStopped;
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
            QStringList& block = blocks[pass];
            block.append(QStringLiteral("The merge script %1 ended with exit status %2:")
                             .arg(Quoted(script), QString::number(output.status)));
            block.append(output.plainLines);
            if (!output.plainLines.isEmpty() && output.plainLines.back() != output.lastPlainLine)
                block << QStringLiteral("…") << output.lastPlainLine;
            continue;
        }
        if (!output.spoke()) {
            blocks[pass].append(output.plainLines);
            continue;
        }
        for (const JoinerProblem& warning : output.warnings) {
            // In pass 2 the running result is row 1 itself: what concerns it is its own.
            if (pass == 2 && ConcernsRunningResult(warning)) {
                blocks[1].append(
                    Capitalized(Worded(warning, PassNames(Quoted(FileNameOf(rows[0])), input))));
            } else {
                blocks[pass].append(
                    Capitalized(Worded(warning, PassNames(RunningResultName(pass), input))));
            }
        }
    }
    QStringList text;
    for (auto block = blocks.cbegin(); block != blocks.cend(); ++block) {
        if (!block.value().isEmpty())
            text.append(rows[block.key() - 1] + QLatin1String(":\n") + block.value().join(u'\n'));
    }
    return text.join(QLatin1String("\n\n"));
}

} // namespace tl
