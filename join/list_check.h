#pragma once

#include "os/platform.h"

#include <QStringList>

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

// Has the joiner read the headers of the listed files (`rows`, in join order) without writing
// anything. When the joiner is not in the application folder (the merge script may use another
// tool), or does not answer as its check does, nothing is known: no details, no row refused.
ListCheck CheckList(Platform& platform, const QString& applicationFolder, const QStringList& rows);

// The message that refuses a run because of the check's refused row, which holds `path`.
QString RefusedRowMessage(const ListCheck& check, const QString& path);

} // namespace tl
