// "Start Joining" and the choice of the output folder.
#include "app/form1.h"
#include "filelist/browse_for_folder.h"
#include "fsutil/path.h"
#include "shell/application_title.h"
#include "shell/settings.h"

#include <QKeySequence>
#include <QShortcut>

namespace tl {
namespace {

const QString kOutputFolderLocation = HandlerLocation("PushButton3_Click");

} // namespace

// The run is the join job's; the window shows what it says and answers what it asks.
void Form1::connectJoin() {
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { join_.requestStop(false); });

    connect(&join_, &JoinJob::progressed, ProgressBar1, &ProgressBar::setValue);
    connect(&join_, &JoinJob::captionChanged, ProgressBar1, &ProgressBar::setCaption);
    connect(&join_, &JoinJob::busyChanged, this, [this](bool busy) {
        mousePointer_.set(busy ? MousePointer::kHourglass : MousePointer::kDefault);
    });
    connect(&join_, &JoinJob::checked, this, [this](const QString& row, const QString& details) {
        ListView1->items().setDetails(row, details);
    });
    connect(&join_, &JoinJob::asked, this, [this](JoinQuestion question, const QString& text) {
        const MessageAnswer answer =
            platform_.messageBox(text, ApplicationTitle(), MessageStyle::YesNo);
        join_.answer(question, answer == MessageAnswer::Yes);
    });
    connect(&join_, &JoinJob::said, this, [this](const QString& text, const QString& details) {
        if (details.isEmpty())
            platform_.messageBox(text, ApplicationTitle(), MessageStyle::Ok);
        else
            platform_.messageBoxWithDetails(text, ApplicationTitle(), details);
    });
    // A window closed during the run closes once the run has stopped.
    connect(&join_, &JoinJob::ended, this, [this] {
        if (join_.closeRequested())
            close();
    });
}

void Form1::PushButton2_Click() {
    if (JoinRunning())
        return;
    QStringList rows;
    for (int row = 1; row <= ListView1->items().count(); ++row)
        rows.append(ListView1->items().text(row));
    join_.start(rows, Text1->text());
}

void Form1::PushButton3_Click() {
    ErrorTrap trap(platform_, kOutputFolderLocation);
    QString lastChosen;
    QString chosen;
    trap.step(100, [&] { lastChosen = settings::Read(QStringLiteral("LastFolderDot"), {}); });
    trap.step(100, [&] {
        chosen =
            BrowseForFolder(platform_, this, QStringLiteral("Please select folder:"), lastChosen);
    });
    if (trap.test(102, [&] { return chosen.isEmpty(); }))
        return;
    trap.step(104, [&] { settings::Write(QStringLiteral("LastFolderDot"), chosen); });
    // Setting the text stores it as "Text1" through Text1_Change.
    if (trap.test(104, [&] { return !chosen.endsWith(kPathSeparator); }))
        trap.step(106, [&] { Text1->setText(chosen + kPathSeparator); });
    else
        trap.step(108, [&] { Text1->setText(chosen); });
}

} // namespace tl
