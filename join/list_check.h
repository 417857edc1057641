#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tl {

// What the joiner said of the list before a run.
struct ListCheck {
    // For each row it got through, from the first on: codecs, picture size and duration.
    QStringList details;
    // The first row that cannot be joined to the rows above it (1-based; 0: none), and why.
    int refusedRow = 0;
    QString reason;
};

// The joiner's program file in the application folder.
QString JoinerPath(const QString& applicationFolder);

// The joiner's arguments for a check of the listed files (`rows`, in join order), which reads
// their headers and writes nothing; nothing when the joiner is not in the application folder (the
// merge script may use another tool) or cannot be given these names.
std::optional<QStringList> CheckArguments(const QString& applicationFolder,
                                          const QStringList& rows);

// The check of `rows` from the joiner's answer: its standard output and its exit status. An
// answer that is not the check's (a joiner without it, or one that failed otherwise) tells
// nothing: no details, no row refused.
ListCheck ReadListCheck(const QByteArray& output, int exitStatus, const QStringList& rows);

// The message that refuses a run because of the check's refused row, which holds `path`.
QString RefusedRowMessage(const ListCheck& check, const QString& path);

} // namespace tl
