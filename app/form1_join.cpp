// "Start Joining" and the choice of the output folder.
#include "app/form1.h"
#include "filelist/browse_for_folder.h"
#include "fsutil/exists.h"
#include "fsutil/file_ops.h"
#include "fsutil/path.h"
#include "join/join_messages.h"
#include "join/process_launcher.h"
#include "join/working_files.h"
#include "shell/application_title.h"
#include "shell/error_trap.h"
#include "shell/settings.h"

#include <QtMath>

namespace tl {
namespace {

const QString kJoinLocation = HandlerLocation("PushButton2_Click");
const QString kOutputFolderLocation = HandlerLocation("PushButton3_Click");
const QString kIdleCaption = QStringLiteral("Progress Bar");

// One run of "Start Joining", from the checks to one of its ends; each step carries the line
// that the error report shows. The inputs are joined pairwise by the merge script: the running
// result `1.flv` and the next input `2.flv` become `merge.flv`, which is the next running
// result. A step that cannot give the next one what it needs (a copy that did not arrive, a
// script that could not start or did not join) stops the run with a message, so a run never
// waits forever and never ends in "Done." without its joined file.
class JoinRun {
public:
    JoinRun(Form1& form, ErrorTrap& trap)
        : form_(form), trap_(trap), files_(form.applicationFolder()) {}

    void run() {
        if (!trap_.test(104, [&] { return form_.ListView1->items().count() > 1; })) {
            trap_.step(170, [&] { say(QLatin1String(kTooFewFilesMessage)); });
            return;
        }
        if (!trap_.test(106, [&] { return FolderExists(form_.Text1->text()); })) {
            trap_.step(168, [&] { say(QLatin1String(kNoOutputFolderMessage)); });
            return;
        }
        trap_.step(108, [&] { RemoveFile(files_.marker, yield_); });
        trap_.step(110, [&] { RemoveFile(files_.merged, yield_); });
        trap_.step(112, [&] {
            outputPath_ = RemoveDoubleBackslashes(form_.Text1->text() + kPathSeparator +
                                                  QLatin1String("joined.flv"));
        });
        // Rows added from here on wait for the next run: the count read now fixes the passes,
        // the percentages and which pass is the last.
        trap_.step(114, [&] { count_ = form_.ListView1->items().count(); });
        for (int pass = 1; pass <= count_; ++pass) {
            if (!runPass(pass))
                return showIdle();
        }
        // Like the working files, the joined file can be made again from the inputs, which the
        // run never touches; waiting for the disk would add a good part of the run's time.
        bool written = false;
        trap_.step(
            158, [&] { written = CopyFileTo(files_.merged, outputPath_, CopyDurability::Cached); });
        if (!written) {
            say(OutputFailedMessage(outputPath_));
            return showIdle();
        }
        showIdle();
        trap_.step(166, [&] { say(QLatin1String(kDoneMessage)); });
    }

private:
    // Returns false when the run cannot go on; the user has then been told why.
    bool runPass(int pass) {
        QString input;
        trap_.step(116, [&] { input = form_.ListView1->items().text(pass); });
        trap_.step(118, [&] {
            form_.ProgressBar1->setValue(qRound(static_cast<double>(pass) / count_ * 100));
        });
        trap_.step(120, [&] {
            form_.ProgressBar1->setCaption(QLatin1String("Processing: ") + FileNameOf(input));
        });
        trap_.step(122, [&] { yield_(); });
        if (trap_.test(124, [&] { return pass == 1; })) {
            if (!placeCopy(126, input, files_.first))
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
        if (!placeCopy(134, input, files_.second))
            return false;

        RunResult script;
        trap_.step(140, [&] {
            int style = kHiddenWindow;
            script = RunAndWait(QLatin1Char('"') + files_.script + QLatin1Char('"'), style,
                                files_.folder);
        });
        if (script.launchError) {
            say(ScriptNotStartedMessage(files_.script, *script.launchError));
            return false;
        }
        if (!trap_.test(142, [&] { return FileExists(files_.marker); })) {
            say(MergeFailedMessage(files_.script, input, script));
            return false;
        }
        trap_.step(146, [&] { RemoveFile(files_.first, yield_); });
        trap_.step(148, [&] { RemoveFile(files_.second, yield_); });
        if (trap_.test(150, [&] { return pass < count_; }))
            trap_.step(152, [&] { RenameFile(files_.merged, files_.first); });
        return true;
    }

    // The copy is complete when CopyFileTo returns; a copy that did not arrive never will.
    bool placeCopy(int line, const QString& input, const QString& workingFile) {
        bool placed = false;
        trap_.step(line, [&] { placed = CopyFileTo(input, workingFile, CopyDurability::Cached); });
        if (!placed)
            say(CopyFailedMessage(input, workingFile));
        return placed;
    }

    void showIdle() {
        trap_.step(160, [&] { form_.mousePointer().set(MousePointer::kDefault); });
        trap_.step(162, [&] { form_.ProgressBar1->setValue(0); });
        trap_.step(164, [&] { form_.ProgressBar1->setCaption(kIdleCaption); });
    }

    void say(const QString& text) {
        form_.platform().messageBox(text, ApplicationTitle(), MessageStyle::Ok);
    }

    Form1& form_;
    ErrorTrap& trap_;
    const Yield yield_ = [this] { form_.platform().yieldToEventLoop(); };
    const WorkingFiles files_;
    QString outputPath_;
    int count_ = 0;
};

} // namespace

void Form1::connectJoin() {
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
}

void Form1::PushButton2_Click() {
    ErrorTrap trap(platform_, kJoinLocation);
    if (JoinRunning)
        return;
    trap.step(102, [&] { JoinRunning = true; });
    JoinRun(*this, trap).run();
    trap.step(172, [&] { JoinRunning = false; });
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
