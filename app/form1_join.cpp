// "Start Joining" and the choice of the output folder.
#include "app/form1.h"
#include "filelist/browse_for_folder.h"
#include "fsutil/exists.h"
#include "fsutil/file_ops.h"
#include "fsutil/path.h"
#include "join/join_messages.h"
#include "join/join_progress.h"
#include "join/list_check.h"
#include "join/process_launcher.h"
#include "join/working_files.h"
#include "shell/application_title.h"
#include "shell/error_trap.h"
#include "shell/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <algorithm>

namespace tl {
namespace {

const QString kJoinLocation = HandlerLocation("PushButton2_Click");
const QString kOutputFolderLocation = HandlerLocation("PushButton3_Click");
const QString kIdleCaption = QStringLiteral("Progress Bar");

// How often the bar follows the growing working file while the merge script runs.
constexpr int kMergeWatchMs = 200;

qint64 SizeOf(const QString& path) {
    return QFileInfo(path).size();
}

// One run of "Start Joining", from the checks to one of its ends; each step carries the line
// that the error report shows. The inputs are joined pairwise by the merge script: the running
// result `1.flv` and the next input `2.flv` become `merge.flv`, which is the next running
// result. A step that cannot give the next one what it needs (a copy that did not arrive, a
// script that could not start or did not join) stops the run with a message, so a run never
// waits forever and never ends in "Done." without its joined file. A run that stops, on a
// failure or on the user's request, takes its working copies with it: they can be gigabytes.
class JoinRun {
public:
    JoinRun(Form1& form, ErrorTrap& trap, StopSignal& stop)
        : form_(form), trap_(trap), stop_(stop),
          files_(form.applicationFolder(), WorkingFolder(form.applicationFolder())) {}

    void run() {
        if (!trap_.test(104, [&] { return form_.ListView1->items().count() > 1; })) {
            trap_.step(170, [&] { say(QLatin1String(kTooFewFilesMessage)); });
            return;
        }
        if (!trap_.test(106, [&] { return FolderExists(form_.Text1->text()); })) {
            trap_.step(168, [&] { say(QLatin1String(kNoOutputFolderMessage)); });
            return;
        }
        // Replacing a listed file with the join would destroy one of its own inputs.
        QString listedOutput;
        trap_.step(106, [&] { listedOutput = ListedFileAt(OutputPathIn(form_.Text1->text())); });
        if (!listedOutput.isEmpty()) {
            say(OutputIsListedMessage(listedOutput));
            return;
        }
        trap_.step(108, [&] { RemoveFile(files_.marker, yield_); });
        trap_.step(110, [&] { RemoveFile(files_.merged, yield_); });
        trap_.step(112, [&] { outputPath_ = OutputPathIn(form_.Text1->text()); });
        // Rows added from here on wait for the next run: the rows read now fix the passes, the
        // progress and which pass is the last.
        trap_.step(114, [&] {
            QStringList rows;
            QList<qint64> sizes;
            for (int row = 1; row <= form_.ListView1->items().count(); ++row) {
                rows.append(form_.ListView1->items().text(row));
                sizes.append(SizeOf(rows.back()));
            }
            rows_ = rows;
            progress_ = JoinProgress(sizes);
            count_ = static_cast<int>(rows_.size());
        });
        if (!checkList())
            return showIdle();
        for (int pass = 1; pass <= count_; ++pass) {
            if (!runPass(pass))
                return;
        }
        // The result takes its place in the output folder without a second full copy, and the
        // working folder keeps none.
        bool written = false;
        trap_.step(158, [&] { written = MoveFileTo(files_.merged, outputPath_); });
        if (!written) {
            stop(OutputFailedMessage(outputPath_));
            return;
        }
        showIdle();
        trap_.step(166, [&] { say(QLatin1String(kDoneMessage)); });
    }

private:
    // The listed file that `path` names, however either is written; empty when none.
    QString ListedFileAt(const QString& path) const {
        const auto& items = form_.ListView1->items();
        for (int row = 1; row <= items.count(); ++row) {
            if (SameFile(items.text(row), path))
                return items.text(row);
        }
        return {};
    }

    static QString OutputPathIn(const QString& folder) {
        return RemoveDoubleBackslashes(folder + kPathSeparator + QLatin1String("joined.flv"));
    }

    // Returns false when the run cannot go on; the user has then been told why.
    bool runPass(int pass) {
        if (stopRequested())
            return false;
        QString input;
        trap_.step(116, [&] { input = rows_[pass - 1]; });
        trap_.step(118, [&] { form_.ProgressBar1->setValue(progress_.atStart(pass)); });
        trap_.step(120, [&] {
            form_.ProgressBar1->setCaption(QLatin1String("Processing: ") + FileNameOf(input));
        });
        trap_.step(122, [&] { yield_(); });
        if (trap_.test(124, [&] { return pass == 1; })) {
            if (!placeCopy(126, pass, input, files_.first))
                return false;
        } else if (!mergeNext(pass, input)) {
            return false;
        }
        trap_.step(154, [&] { form_.mousePointer().set(MousePointer::kHourglass); });
        return true;
    }

    bool mergeNext(int pass, const QString& input) {
        trap_.step(132, [&] { RemoveFile(files_.merged, yield_); });
        // The script's sign of success must be its own from this pass, not left from the last.
        trap_.step(132, [&] { RemoveFile(files_.marker, yield_); });
        if (!placeCopy(134, pass, input, files_.second))
            return false;

        PassOutput output{pass, {}, false};
        trap_.step(140, [&] {
            QTimer watch;
            const qint64 before = SizeOf(files_.first);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                const double merged = JoinProgress::MergedPart(
                    before, SizeOf(input), SizeOf(files_.first), freshResultSize());
                form_.ProgressBar1->setValue(progress_.afterCopy(pass, merged));
            });
            watch.start(kMergeWatchMs);
            int style = kHiddenWindow;
            QProcessEnvironment joiner;
            joiner.insert(QLatin1String(kJoinerVariable), files_.joiner);
            output.run = RunAndWait(QLatin1Char('"') + files_.script + QLatin1Char('"'), style,
                                    files_.folder, &stop_, joiner);
        });
        if (stopRequested())
            return false;
        if (output.run.launchError)
            return stop(ScriptNotStartedMessage(files_.script, *output.run.launchError));
        if (!trap_.test(142, [&] { return FileExists(files_.marker); })) {
            output.failed = true;
            outputs_.append(output);
            return stop(MergeFailedMessage(input, output));
        }
        outputs_.append(output);
        trap_.step(146, [&] { RemoveFile(files_.first, yield_); });
        trap_.step(148, [&] { RemoveFile(files_.second, yield_); });
        if (trap_.test(150, [&] { return pass < count_; }))
            trap_.step(152, [&] { RenameFile(files_.merged, files_.first); });
        trap_.step(152, [&] { form_.ProgressBar1->setValue(progress_.afterCopy(pass, 1)); });
        return true;
    }

    // The joiner, when it is there, reads the files' headers first: a list it cannot join is
    // refused at once, naming the row, instead of after copying every file above that row.
    bool checkList() {
        bool joinable = true;
        trap_.step(114, [&] {
            // The list commands wait meanwhile, as they do for the rest of the run.
            const int pointer = form_.mousePointer().value();
            form_.mousePointer().set(MousePointer::kHourglass);
            const ListCheck check = CheckList(form_.platform(), form_.applicationFolder(), rows_);
            form_.mousePointer().set(pointer);
            for (int i = 0; i < check.details.size(); ++i)
                form_.ListView1->items().setDetails(rows_[i], check.details[i]);
            if (check.refusedRow != 0) {
                joinable = false;
                say(RefusedRowMessage(check, rows_[check.refusedRow - 1]));
            }
        });
        return joinable;
    }

    // The size of a file the script writes anew in place of the running result, when it does
    // not grow the running result where it lies.
    qint64 freshResultSize() const {
        qint64 size = SizeOf(files_.merged);
        const QFileInfo first(files_.first);
        const QFileInfoList beside = first.dir().entryInfoList(
            {first.fileName() + QLatin1String(".*")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo& file : beside)
            size = std::max(size, file.size());
        return size;
    }

    // The copy is complete when CopyFileTo returns; a copy that did not arrive never will. A long
    // one lets the window repaint and the user stop the run on the way.
    bool placeCopy(int line, int pass, const QString& input, const QString& workingFile) {
        bool placed = false;
        const KeepCopying keepCopying = [this] {
            yield_();
            return !stop_.requested();
        };
        trap_.step(line, [&] {
            placed = CopyFileTo(input, workingFile, CopyDurability::Cached, keepCopying);
        });
        if (stopRequested())
            return false;
        if (!placed)
            return stop(CopyFailedMessage(input, workingFile));
        trap_.step(line, [&] { form_.ProgressBar1->setValue(progress_.afterCopy(pass)); });
        return true;
    }

    // Ends the run on the user's request: the script was stopped where it stood.
    bool stopRequested() {
        if (!stop_.requested())
            return false;
        stop(QLatin1String(kStoppedMessage));
        return true;
    }

    // Ends the run early with `message`, leaving no working copy behind. The bar is idle before
    // the message shows, so that nothing on the window reads like success behind it.
    bool stop(const QString& message) {
        trap_.step(146, [&] { RemoveFile(files_.first, yield_); });
        trap_.step(148, [&] { RemoveFile(files_.second, yield_); });
        trap_.step(110, [&] { RemoveFile(files_.merged, yield_); });
        showIdle();
        say(message);
        return false;
    }

    void showIdle() {
        trap_.step(160, [&] { form_.mousePointer().set(MousePointer::kDefault); });
        trap_.step(162, [&] { form_.ProgressBar1->setValue(0); });
        trap_.step(164, [&] { form_.ProgressBar1->setCaption(kIdleCaption); });
    }

    // What the merge script said on the way is folded into the message's details.
    void say(const QString& text) {
        const QString details = JoinDetails(rows_, outputs_, files_.script);
        if (details.isEmpty())
            form_.platform().messageBox(text, ApplicationTitle(), MessageStyle::Ok);
        else
            form_.platform().messageBoxWithDetails(text, ApplicationTitle(), details);
    }

    Form1& form_;
    ErrorTrap& trap_;
    StopSignal& stop_;
    const Yield yield_ = [this] { form_.platform().yieldToEventLoop(); };
    const WorkingFiles files_;
    QString outputPath_;
    int count_ = 0;
    QStringList rows_;
    JoinProgress progress_{{}};
    QList<PassOutput> outputs_;
};

} // namespace

void Form1::connectJoin() {
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { QueryStopJoining(); });
}

void Form1::PushButton2_Click() {
    ErrorTrap trap(platform_, kJoinLocation);
    if (JoinRunning)
        return;
    trap.step(102, [&] { JoinRunning = true; });
    StopSignal stop;
    joinStop_ = &stop;
    JoinRun(*this, trap, stop).run();
    joinStop_ = nullptr;
    trap.step(172, [&] { JoinRunning = false; });
    if (closeAfterJoin_)
        close();
}

bool Form1::QueryStopJoining() {
    if (!joinStop_ || joinStop_->requested() || askingToStop_)
        return false;
    askingToStop_ = true;
    const MessageAnswer answer =
        platform_.messageBox(QLatin1String(kStopQuestion), ApplicationTitle(), MessageStyle::YesNo);
    askingToStop_ = false;
    // The run may have ended while the question was open: then there is nothing left to stop.
    if (answer != MessageAnswer::Yes || !joinStop_)
        return false;
    joinStop_->request();
    return true;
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
