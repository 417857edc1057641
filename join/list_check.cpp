#include "join/list_check.h"

#include "fsutil/path.h"
#include "join/joiner_protocol.h"
#include "join/joiner_words.h"
#include "os/program_run.h"

#include <QFileInfo>

namespace tl {
namespace {

// The exit status of a check that refused a row.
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

} // namespace

QString JoinerPath(const QString& applicationFolder) {
    return applicationFolder + kPathSeparator + QLatin1String("tessellink-join") +
           QLatin1String(kProgramSuffix);
}

std::optional<QStringList> CheckArguments(const QString& applicationFolder,
                                          const QStringList& rows) {
    if (!QFileInfo(JoinerPath(applicationFolder)).isFile() || !ArgumentsKeep(rows))
        return std::nullopt;
    return QStringList{QStringLiteral("--check"), QStringLiteral("--json")} + rows;
}

ListCheck ReadListCheck(const QByteArray& output, int exitStatus, const QStringList& rows) {
    const std::optional<JoinerCheck> answer = ReadJoinerCheck(output);
    if (!answer || (exitStatus != 0 && exitStatus != kRefused))
        return {};
    // A line for each row it got through, and then the row it stopped at.
    const auto files = static_cast<int>(answer->files.size());
    const bool refused = answer->refusal.has_value();
    if (refused != (exitStatus == kRefused) || files > rows.size() ||
        (refused && (files == rows.size() || answer->refusal->input.value_or(files) != files)) ||
        (!refused && files != rows.size()))
        return {};

    ListCheck check;
    for (const CheckedFile& file : answer->files)
        check.details.append(file.text);
    if (refused) {
        check.refusedRow = files + 1;
        // In the words of the list: the files by name as the other messages quote them.
        check.reason = Capitalized(Worded(*answer->refusal, [&rows](std::optional<int> input) {
            const QString row = rows.value(input.value_or(-1));
            return QLatin1Char('"') + FileNameOf(row) + QLatin1Char('"');
        }));
    }
    return check;
}

QString RefusedRowMessage(const ListCheck& check, const QString& path) {
    return QStringLiteral("Cannot join row %1, \"%2\".\r\r%3.\r\rNothing was copied.")
        .arg(check.refusedRow)
        .arg(path, check.reason);
}

} // namespace tl
