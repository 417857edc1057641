#include "join/list_check.h"

#include "fsutil/path.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace tl {
namespace {

// Headers only: a list of a few files takes well under a second. A check that takes far longer
// is given up, and the run goes on as it would without the joiner.
constexpr int kCheckTimeoutMs = 60000;
constexpr int kRefused = 1;

// The joiner takes its arguments as UTF-8 (on Windows it converts its wide command line): a
// path that does not survive that, such as one holding half a surrogate pair, would be reported
// missing, and a list that can be joined refused. The system's narrow code page plays no part.
bool ArgumentsKeep(const QStringList& rows) {
    for (const QString& row : rows)
        if (QString::fromUtf8(row.toUtf8()) != row)
            return false;
    return true;
}

// The joiner writes UTF-8 into a pipe, whatever the console's code page.
QStringList Lines(const QByteArray& output) {
    return QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A line of the check is "'path': details"; the details hold no quote.
QString DetailsOf(const QString& line) {
    const QLatin1String separator("': ");
    const qsizetype at = line.lastIndexOf(separator);
    return at < 0 ? QString() : line.mid(at + separator.size()).trimmed();
}

} // namespace

QString JoinerPath(const QString& applicationFolder) {
    return applicationFolder + kPathSeparator + QLatin1String("tessellink-join") +
           QLatin1String(kProgramSuffix);
}

ListCheck CheckList(Platform& platform, const QString& applicationFolder, const QStringList& rows) {
    const QString joiner = JoinerPath(applicationFolder);
    if (!QFileInfo(joiner).isFile() || !ArgumentsKeep(rows))
        return {};
    const ProgramOutput output =
        platform.runProgram(joiner, QStringList{QStringLiteral("--check")} + rows, kCheckTimeoutMs);
    if (!output.ended || (output.exitCode != 0 && output.exitCode != kRefused))
        return {};

    ListCheck check;
    for (const QString& line : Lines(output.standardOutput))
        check.details.append(DetailsOf(line));
    if (output.exitCode == kRefused) {
        static const QRegularExpression refusal(
            QStringLiteral("^tessellink-join: input (\\d+) cannot be joined: (.+)$"));
        for (const QString& line : Lines(output.errorOutput)) {
            const QRegularExpressionMatch match = refusal.match(line.trimmed());
            if (match.hasMatch()) {
                check.refusedRow = match.captured(1).toInt();
                check.reason = match.captured(2);
            }
        }
    }
    // Anything but a line for each row it got through, and then the row it stopped at, is not
    // the check's answer.
    const int answered = check.refusedRow ? check.refusedRow - 1 : static_cast<int>(rows.size());
    if (check.refusedRow > rows.size() || check.details.size() != answered ||
        check.details.contains(QString()) || (output.exitCode == kRefused && check.refusedRow == 0))
        return {};
    // In the words of the list: the files by name as the other messages quote them, and no
    // option the window does not have.
    const qsizetype hint = check.reason.indexOf(QLatin1String("; use --force"));
    if (hint >= 0)
        check.reason.truncate(hint);
    for (const QString& row : rows)
        check.reason.replace(QLatin1Char('\'') + row + QLatin1Char('\''),
                             QLatin1Char('"') + FileNameOf(row) + QLatin1Char('"'));
    if (!check.reason.isEmpty())
        check.reason[0] = check.reason[0].toUpper();
    return check;
}

QString RefusedRowMessage(const ListCheck& check, const QString& path) {
    return QStringLiteral("Cannot join row %1, \"%2\".\r\r%3.\r\rNothing was copied.")
        .arg(check.refusedRow)
        .arg(path, check.reason);
}

} // namespace tl
