// Filling the list from the window: the open-file dialog's result shapes, "Add All FLV
// Files In Folder" with its prompt, settings and busy pointer, drops from the file
// manager, and the sample files.
#include "app/form1.h"
#include "fsutil/path.h"
#include "os/file_attributes.h"
#include "os/runtime_error.h"
#include "samples/load_sample_files.h"
#include "samples/sample_list.h"
#include "shell/application_title.h"
#include "shell/error_report.h"
#include "shell/settings.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/settings_store.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

using namespace tl;
using test::ScriptedPlatform;

namespace {

// A drive's root and a folder on it, as the open-file dialog gives them.
#if defined(Q_OS_WIN)
const QString kRoot = QStringLiteral("C:\\");
#else
const QString kRoot = QStringLiteral("/");
#endif
// No trailing separator, so joined adds one, as the dialog's folder part has none.
const QString kVideos = kRoot + QStringLiteral("videos");

// A folder and names joined as the program joins them.
QString joined(const QString& folder, const QString& name) {
    // Used both for expected rows and for dialog answers, e.g. joined(kVideos, "a.flv") is
    // kVideos, the separator and "a.flv".
    return folder + kPathSeparator + name;
}

// Compared as a whole with the message text, so any change of wording must be made here too.
const QString kSampleQuestion =
    QStringLiteral("Would you like this software to open the folder where these sample files are "
                   "stored (so that you can view them before working with them)?");

// The model's rows run from 1 to count(), as text() numbers them.
QStringList rows(const Form1& form) {
    const FileListModel& list = form.ListView1->items();
    QStringList texts;
    for (int i = 1; i <= list.count(); ++i)
        texts.append(list.text(i));
    return texts;
}

void touch(const QString& path) {
    QFile file(path);
    // QVERIFY2 returns only from this helper; the failure is still recorded and names the path.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// Marks a file hidden and archived, as Office leaves its owner files; false where files carry no
// such marks.
bool markAsOwnerFile(const QString& path) {
#if defined(Q_OS_WIN)
    // A nonzero result from the call means the marks were set.
    return ::SetFileAttributesW(reinterpret_cast<const wchar_t*>(path.utf16()),
                                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
#else
    Q_UNUSED(path);
    // Compared with kHasWindowsAttributes, so platforms without such marks expect false.
    return false;
#endif
}

std::function<QString(const OpenFileRequest&)> dialogGives(const QString& result) {
    // The same text answers whatever request comes; the requests are checked through
    // platform_.openRequests.
    return [result](const OpenFileRequest&) { return result; };
}

std::function<QString(const OpenFileRequest&)> dialogFails(int number) {
    return [number](const OpenFileRequest&) -> QString {
        // Stands for a dialog call that fails with this error number.
        throw RuntimeError(number, QStringLiteral("The dialog failed"));
    };
}

QMimeData* fileList(const QStringList& paths) {
    // Ownership passes to the caller; drop wraps it and deletes it when done.
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

} // namespace

// Every test starts from a cleared settings store, an emptied temporary folder holding
// app/Samples, fresh scripted answers and a new window that has not run Form_Load.
class FillTest : public QObject {
    Q_OBJECT
private:
    // One temporary folder for the whole run; init empties it before each test.
    QTemporaryDir dir_;
    ScriptedPlatform platform_;
    std::unique_ptr<Form1> form_;

    // Paths as the program writes them.
    QString path(const QString& relative) const {
        return QDir::toNativeSeparators(dir_.filePath(relative));
    }
    QString app() const { return path(QStringLiteral("app")); }
    // e.g. sample("a.flv") is app/Samples/a.flv inside the temporary folder, with native
    // separators.
    QString sample(const QString& name) const { return path("app/Samples/" + name); }

    // A tree for the folder adder and drops:
    //   R: a.flv a..flv B.FLV c.txt noext ~temp.flv, sub: d.flv e.TXT, sub/deep: f.flv
    //   S: g.flv
    void makeTree() {
        // Folders first, since touch creates files but no folders.
        for (const char* folder : {"R/sub/deep", "S"})
            QVERIFY(QDir(dir_.path()).mkpath(QLatin1String(folder)));
        for (const char* file :
             {"R/a.flv", "R/a..flv", "R/B.FLV", "R/c.txt", "R/noext", "R/~temp.flv", "R/sub/d.flv",
              "R/sub/e.TXT", "R/sub/deep/f.flv", "S/g.flv"})
            touch(path(QLatin1String(file)));
    }

    // Sends a drag over the list and then, when it was accepted, the drop.
    bool drop(QMimeData* data, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        // The events only borrow data; it is deleted when this returns.
        std::unique_ptr<QMimeData> owned(data);
        QWidget* target = form_->ListView1->viewport();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, actions, data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, actions, data, Qt::LeftButton, modifiers);
        // Read before sending: it follows from the modifiers given, which dropsAreTakenAsCopies
        // relies on.
        proposedAction_ = move.proposedAction();
        QCoreApplication::sendEvent(target, &move);
        // A mismatch is only warned about; the move's answer decides.
        if (enter.isAccepted() != move.isAccepted())
            qWarning("enter and move disagree");
        // A refused drag gets no drop, as in a real drag.
        if (!move.isAccepted())
            return false;
        // The action the list chose while the drag was over it.
        lastDropAction_ = move.dropAction();
        QDropEvent dropped(at, actions, data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }
    Qt::DropAction proposedAction_ = Qt::IgnoreAction;
    Qt::DropAction lastDropAction_ = Qt::IgnoreAction;

private slots:
    void init() {
        test::ClearSettingsStore();
        QVERIFY(dir_.isValid());
        // removeRecursively deletes the folder itself as well, so app/Samples is made again below.
        QDir(dir_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("app/Samples"))));
        // Clears the queued answers and recorded requests of the previous test.
        platform_ = ScriptedPlatform();
        // Form_Load is not run here; tests that need the start-up record call it themselves.
        form_ = std::make_unique<Form1>(platform_, app());
    }

    void cleanup() { form_.reset(); }

    // "Add FLV File(s)"

    void dialogResultsBecomeRows_data() {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("expected");
        // A path with a doubled separator is kept as given, not normalised.
        const QString doubled = joined(kVideos, kPathSeparator + QStringLiteral("a.flv"));
        QTest::newRow("cancelled") << QString() << QStringList();
        QTest::newRow("one file, as given") << doubled << QStringList{doubled};
        // Separated by NUL characters: the first part is the folder and each further part a name
        // joined to it, in the dialog's order, with no filter by type.
        QTest::newRow("several, in the dialog's order")
            << QString(kVideos + QChar(0) + "c.flv" + QChar(0) + "a.flv" + QChar(0) + "b.txt")
            << QStringList{joined(kVideos, "c.flv"), joined(kVideos, "a.flv"),
                           joined(kVideos, "b.txt")};
        // The root already ends with a separator, so no second one is added.
        QTest::newRow("several at the root")
            << QString(kRoot + QChar(0) + "a.flv" + QChar(0) + "b.flv")
            << QStringList{kRoot + "a.flv", kRoot + "b.flv"};
        const QString japan = joined(kVideos, "日本");
        // The folder part holds a non-Latin name too; every part keeps its text.
        QTest::newRow("names outside the system's code page")
            << QString(japan + QChar(0) + "Ωmega.flv" + QChar(0) + "ü.flv")
            << QStringList{joined(japan, "Ωmega.flv"), joined(japan, "ü.flv")};
    }

    void dialogResultsBecomeRows() {
        QFETCH(QString, result);
        QFETCH(QStringList, expected);
        // A row listed beforehand shows that new rows are appended after the existing ones.
        form_->ListView1->items().add(QStringLiteral("/listed.flv"));
        platform_.openAnswers.push_back(dialogGives(result));
        form_->PushButton1->click();
        QCOMPARE(rows(*form_), QStringList{"/listed.flv"} + expected);
        // No message at all, whether the dialog was cancelled or gave files.
        QVERIFY(platform_.messages.empty());
    }

    void dialogIsSetUpAfreshOnEveryClick() {
        const QString several = kVideos + QChar(0) + "a.flv" + QChar(0) + "b.flv";
        platform_.openAnswers.push_back(dialogGives(several));
        platform_.openAnswers.push_back(dialogGives(several));
        form_->PushButton1->click();
        form_->PushButton1->click();
        // Each click makes its own request with the same title, filter and size.
        QCOMPARE(platform_.openRequests.size(), 2u);
        for (const OpenFileRequest& request : platform_.openRequests) {
            QCOMPARE(request.title,
                     QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
            QCOMPARE(request.filter, QStringLiteral("FLV Files (*.flv)|*.flv"));
            QCOMPARE(request.maxFileSize, 30000);
        }
        // Picking the same files again lists them twice.
        const QString a = joined(kVideos, "a.flv");
        const QString b = joined(kVideos, "b.flv");
        // Duplicates are kept: nothing checks the list before adding.
        QCOMPARE(rows(*form_), (QStringList{a, b, a, b}));
    }

    void tooManyFilesAreExplainedAndNoneAdded() {
        // This error number alone gets the plain explanation instead of the error report.
        platform_.openAnswers.push_back(dialogFails(err::kFileNameBufferTooSmall));
        form_->PushButton1->click();
        QCOMPARE(rows(*form_), QStringList());
        QCOMPARE(platform_.messages.size(), 1u);
        QCOMPARE(platform_.messages[0].text,
                 QStringLiteral("You've selected too many files to add.\r\rPlease try adding via "
                                "the \"Add All\" button."));
        QCOMPARE(platform_.messages[0].caption, ApplicationTitle());
        QCOMPARE(platform_.messages[0].style, MessageStyle::Ok);
    }

    void otherDialogFailuresGetTheErrorReport() {
        platform_.openAnswers.push_back(dialogFails(err::kInvalidArgument));
        form_->PushButton1->click();
        QCOMPARE(rows(*form_), QStringList());
        // Any other failure is trapped and reported with the handler's location text and step 112.
        QCOMPARE(platform_.messageTexts(),
                 QStringList{ErrorReportText(
                     QStringLiteral("The dialog failed"),
                     QStringLiteral("in Clipcat2021/08/31.Form1.PushButton1_Click "), 112)});
    }

    // "Add All FLV Files In Folder"

    void extensionPromptAsksWithTheStoredAnswer() {
        // One answer for the first prompt only; per the step comments, its folder dialog is then
        // cancelled and the second prompt is cancelled.
        platform_.inputAnswers.push_back(QStringLiteral("TXT"));
        form_->PushButton4->click(); // folder dialog cancelled
        form_->PushButton4->click(); // prompt cancelled
        QCOMPARE(platform_.prompts.size(), 2u);
        QCOMPARE(platform_.prompts[0].prompt,
                 QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all "
                                "txt files, doc for all doc files, etc.)"));
        QCOMPARE(platform_.prompts[0].caption, ApplicationTitle());
        // The first prompt offers flv while nothing is stored; the second offers the stored answer
        // with its case kept.
        QCOMPARE(platform_.prompts[0].preset, QStringLiteral("flv"));
        QCOMPARE(platform_.prompts[1].preset, QStringLiteral("TXT"));
        // The second click stops at the cancelled prompt before any folder dialog.
        QCOMPARE(platform_.folderRequests.size(), 1u); // none after the cancelled prompt
        QCOMPARE(settings::Read(QStringLiteral("Extension"), {}), QStringLiteral("TXT"));
        // No folder was picked, so LastFolder was never written.
        QVERIFY(!test::StoredSettingKeys().contains(QStringLiteral("Tessellink/LastFolder")));
    }

    void emptyAnswerStoresNothingAndAsksNoFolder() {
        settings::Write(QStringLiteral("Extension"), QStringLiteral("avi"));
        // An empty answer neither replaces the stored extension nor leads on to the folder dialog.
        platform_.inputAnswers.push_back(QString());
        form_->PushButton4->click();
        QCOMPARE(settings::Read(QStringLiteral("Extension"), {}), QStringLiteral("avi"));
        QVERIFY(platform_.folderRequests.empty());
    }

    void folderDialogStartsInTheLastFolderAndStoresTheNewOne() {
        makeTree();
        settings::Write(QStringLiteral("LastFolder"), path("S"));
        platform_.inputAnswers.push_back(QStringLiteral("flv"));
        platform_.folderAnswers.push_back(path("R/sub"));
        form_->PushButton4->click();
        QCOMPARE(platform_.folderRequests.size(), 1u);
        QCOMPARE(platform_.folderRequests[0].prompt, QStringLiteral("Please select folder:"));
        // The dialog starts in the stored folder, and the picked one replaces it.
        QCOMPARE(platform_.folderRequests[0].startFolder, path("S"));
        QCOMPARE(settings::Read(QStringLiteral("LastFolder"), {}), path("R/sub"));
        // The walk enters subfolders: deep/f.flv is found under the picked folder.
        QCOMPARE(rows(*form_), (QStringList{path("R/sub/d.flv"), path("R/sub/deep/f.flv")}));
    }

    void cancelledFolderDialogKeepsTheLastFolder() {
        settings::Write(QStringLiteral("LastFolder"), path("S"));
        platform_.inputAnswers.push_back(QStringLiteral("txt"));
        form_->PushButton4->click();
        QCOMPARE(settings::Read(QStringLiteral("LastFolder"), {}), path("S"));
        // The extension was stored when answered, before the folder dialog was cancelled.
        QCOMPARE(settings::Read(QStringLiteral("Extension"), {}), QStringLiteral("txt"));
        QCOMPARE(rows(*form_), QStringList());
    }

    void extensionIsUsedAsTyped_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("expected");
        // flv also matches B.FLV and a..flv but never ~temp.flv, and a folder's own files come
        // before those of its subfolders.
        QTest::newRow("flv") << "flv"
                             << QStringList{"R/a..flv", "R/a.flv", "R/B.FLV", "R/sub/d.flv",
                                            "R/sub/deep/f.flv"};
        QTest::newRow("capitals") << "TXT" << QStringList{"R/c.txt", "R/sub/e.TXT"};
        // The star takes noext too, which has no dot, yet still leaves out ~temp.flv.
        QTest::newRow("star takes every file, with a dot or without")
            << "*" << QStringList{"R/a..flv", "R/a.flv",     "R/B.FLV",     "R/c.txt",
                                  "R/noext",  "R/sub/d.flv", "R/sub/e.TXT", "R/sub/deep/f.flv"};
        // The leading dot is kept, so the pattern asks for two dots and only a..flv matches.
        QTest::newRow("leading dot, searched with two") << ".flv" << QStringList{"R/a..flv"};
        // Finding nothing is no error: no rows and no message.
        QTest::newRow("matches nothing") << "mp4" << QStringList{};
    }

    void extensionIsUsedAsTyped() {
        QFETCH(QString, extension);
        QFETCH(QStringList, expected);
        makeTree();
        platform_.inputAnswers.push_back(extension);
        platform_.folderAnswers.push_back(path("R"));
        form_->PushButton4->click();
        QStringList expectedPaths;
        for (const QString& relative : expected)
            expectedPaths.append(path(relative));
        QCOMPARE(rows(*form_), expectedPaths);
        QVERIFY(platform_.messages.empty());
    }

    void hourglassShowsWhileTheTreeIsWalked() {
        makeTree();
        platform_.inputAnswers.push_back(QStringLiteral("flv"));
        platform_.folderAnswers.push_back(path("R"));
        // Runs at the walk's first turn of the event loop.
        int pointerDuringWalk = -1;
        int rowsDuringWalk = -1;
        // A zero timer fires at the first turn of the event loop, which the walk gives while it
        // runs, and samples the pointer and row count then.
        QTimer::singleShot(0, form_.get(), [&] {
            pointerDuringWalk = form_->mousePointer().value();
            rowsDuringWalk = form_->ListView1->items().count();
        });
        form_->PushButton4->click();
        QCOMPARE(pointerDuringWalk, MousePointer::kHourglass);
        // Rows are added only after the walk ends.
        QCOMPARE(rowsDuringWalk, 0);
        // The pointer is back to the default once the click returns, and all five flv files of R
        // are listed.
        QCOMPARE(form_->mousePointer().value(), MousePointer::kDefault);
        QCOMPARE(form_->ListView1->items().count(), 5);
    }

    void addingAFolderTwiceListsItTwice() {
        makeTree();
        for (int i = 0; i < 2; ++i) {
            platform_.inputAnswers.push_back(QStringLiteral("flv"));
            platform_.folderAnswers.push_back(path("S"));
            form_->PushButton4->click();
        }
        // The same folder twice gives duplicate rows; nothing is removed.
        QCOMPARE(rows(*form_), (QStringList{path("S/g.flv"), path("S/g.flv")}));
    }

    // Names that Windows' narrow code page cannot hold, or holds only as codes 127 to 159 (the
    // dash and the apostrophe in code page 1252), are walked like any other, by the button and
    // by a drop alike; the order and the skips stay as they were.
    void foldersWithAnyNameTheSystemOpensAreWalked_data() {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("Add All FLV Files In Folder") << false;
        QTest::newRow("a dropped folder") << true;
    }

    void foldersWithAnyNameTheSystemOpensAreWalked() {
        QFETCH(bool, dropped);
        const QStringList files{"R/a.flv",          "R/Concert – 2020/b.flv", "R/it’s mine/c.flv",
                                "R/plain/d.flv",    "R/Ωmega/e.flv",          "R/日本/f.flv",
                                "R/日本/深/g.flv",  "R/it’s mine/~h.flv",     "R/Ωmega/i.flv",
                                "R/bad\u0085/j.flv"};
        for (const QString& file : files) {
            QVERIFY(QDir(dir_.path()).mkpath(QFileInfo(file).path()));
            touch(path(file));
        }
        // Hides i.flv where the system has such marks; a hidden file is then left out of the rows.
        const bool hidden = markAsOwnerFile(path("R/Ωmega/i.flv"));
        // Keeps the marks and the constant in step, so a platform cannot quietly skip the hidden
        // case.
        QCOMPARE(hidden, kHasWindowsAttributes);
        if (dropped) {
            // A dropped folder takes every type; every file here is .flv, so the result matches
            // the button's.
            QVERIFY(drop(fileList({path("R")})));
        } else {
            platform_.inputAnswers.push_back(QStringLiteral("flv"));
            platform_.folderAnswers.push_back(path("R"));
            form_->PushButton4->click();
        }
        QStringList expected;
        for (const QString& relative :
             QStringList{"R/a.flv", "R/Concert – 2020/b.flv", "R/it’s mine/c.flv", "R/plain/d.flv",
                         "R/Ωmega/e.flv", "R/Ωmega/i.flv", "R/日本/f.flv", "R/日本/深/g.flv"}) {
            if (!(hidden && relative.endsWith(u"i.flv")))
                expected.append(path(relative));
        }
        QCOMPARE(rows(*form_), expected);
        QVERIFY(platform_.messages.empty());
    }

    // Drops from the file manager

    void droppedEntriesBecomeRowsInTheirOrder_data() {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("expected");
        // Files are listed as dropped, whatever their type.
        QTest::newRow("files of any type, as given")
            << QStringList{"R/c.txt", "R/noext", "R/a.flv"}
            << QStringList{"R/c.txt", "R/noext", "R/a.flv"};
        QTest::newRow("a folder gives its whole tree, every type, no ~ names")
            << QStringList{"R"}
            << QStringList{"R/a..flv", "R/a.flv",     "R/B.FLV",     "R/c.txt",
                           "R/noext",  "R/sub/d.flv", "R/sub/e.TXT", "R/sub/deep/f.flv"};
        // Each folder's tree stays together, in the order of the drop.
        QTest::newRow("two folders, each once")
            << QStringList{"S", "R/sub"}
            << QStringList{"S/g.flv", "R/sub/d.flv", "R/sub/e.TXT", "R/sub/deep/f.flv"};
        QTest::newRow("file, folder, file") << QStringList{"R/c.txt", "S", "R/a.flv"}
                                            << QStringList{"R/c.txt", "S/g.flv", "R/a.flv"};
        // Missing files and folders are skipped without a message.
        QTest::newRow("a vanished entry is skipped")
            << QStringList{"R/gone.flv", "gone", "R/a.flv"} << QStringList{"R/a.flv"};
        QTest::newRow("an empty folder adds nothing") << QStringList{"R/empty"} << QStringList{};
    }

    void droppedEntriesBecomeRowsInTheirOrder() {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, expected);
        makeTree();
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("R/empty")));
        QStringList paths;
        for (const QString& relative : dropped)
            paths.append(path(relative));
        // Already listed, yet the drop lists it again: drops do not check for duplicates.
        form_->ListView1->items().add(path("R/a.flv")); // a listed file is added once more
        QVERIFY(drop(fileList(paths)));
        QStringList expectedPaths{path("R/a.flv")};
        for (const QString& relative : expected)
            expectedPaths.append(path(relative));
        QCOMPARE(rows(*form_), expectedPaths);
        QVERIFY(platform_.messages.empty());
        // The pointer is back to the default after the drop.
        QCOMPARE(form_->mousePointer().value(), MousePointer::kDefault);
    }

    // "Open with" from a file manager hands the files over as arguments: taken as a drop of
    // the same entries, in their order; relative names count from the current folder.
    void argumentsBecomeRowsAsDropsDo_data() { droppedEntriesBecomeRowsInTheirOrder_data(); }

    void argumentsBecomeRowsAsDropsDo() {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, expected);
        makeTree();
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("R/empty")));
        // The entries are relative, so the current folder is switched to the temporary folder for
        // the call and switched back after.
        const QString oldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir_.path()));
        // No row is listed beforehand here, so the expected rows are only those of the data row.
        form_->AddArguments(dropped);
        QVERIFY(QDir::setCurrent(oldCurrent));
        QStringList expectedPaths;
        for (const QString& relative : expected)
            expectedPaths.append(path(relative));
        QCOMPARE(rows(*form_), expectedPaths);
        QVERIFY(platform_.messages.empty());
    }

    void dropsAreTakenAsCopies() {
        // Taking a move would let some file managers delete the originals.
        makeTree();
        // Shift asks for a move; the list must still answer with a copy.
        QVERIFY(drop(fileList({path("R/a.flv")}), Qt::ShiftModifier)); // Shift asks for a move
        QCOMPARE(proposedAction_, Qt::MoveAction);
        QCOMPARE(lastDropAction_, Qt::CopyAction);
    }

    void anythingButAFileListIsRefusedWhileDragged() {
        auto* text = new QMimeData;
        text->setText(path("R/a.flv"));
        // Plain text is refused even when it spells a path.
        QVERIFY(!drop(text));
        auto* web = new QMimeData;
        web->setUrls({QUrl(QStringLiteral("https://example.org/clip.flv"))});
        // Only local files count; a web address is refused.
        QVERIFY(!drop(web));
        QCOMPARE(rows(*form_), QStringList());

        // Released anyway (no drag seen before): still nothing.
        QMimeData image;
        image.setImageData(QColor(Qt::red));
        // Sent straight to the viewport, with no enter or move before it.
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form_->ListView1->viewport(), &dropped);
        QVERIFY(!dropped.isAccepted());
        QCOMPARE(rows(*form_), QStringList());
    }

    // "Load Sample/Example Files"

    void firstStartRecordsTheSamplesAndTheButtonLoadsThemOnce() {
        touch(sample("intro.flv"));
        // Japanese and Greek letters check that the scrambled record keeps every character.
        touch(sample("outro 日本 Ωmega.flv"));
        // The first start with an empty store records the files present now.
        form_->Form_Load();
        touch(sample("later.flv")); // not recorded, never loaded

        form_->PushButton11->click();
        // The second press adds nothing, as both samples are listed exactly.
        form_->PushButton11->click();
        QCOMPARE(rows(*form_), (QStringList{sample("intro.flv"), sample("outro 日本 Ωmega.flv")}));
        // Asked on every press, also when nothing was added; No opens nothing.
        QCOMPARE(platform_.messageTexts(), (QStringList{kSampleQuestion, kSampleQuestion}));
        QCOMPARE(platform_.messages[0].caption, ApplicationTitle());
        QCOMPARE(platform_.messages[0].style, MessageStyle::YesNo);
        // With no Yes queued, no folder is opened.
        QVERIFY(platform_.openedFolders.isEmpty());
    }

    void yesOpensTheSamplesFolderOrSaysWhereItIs() {
        // Built as SamplesFolder builds it, ending with a separator.
        const QString folder = app() + kPathSeparator + "Samples" + kPathSeparator;
        platform_.messageAnswers.push_back(MessageAnswer::Yes);
        form_->PushButton11->click();
        QCOMPARE(platform_.openedFolders, QStringList{folder});
        QCOMPARE(platform_.messageTexts(), QStringList{kSampleQuestion});

        // No file manager: the Yes is answered instead of doing nothing.
        platform_.folderOpens = false;
        platform_.messageAnswers.push_back(MessageAnswer::Yes);
        // The open is still tried, then a message gives the folder's path in an OK box.
        form_->PushButton11->click();
        QCOMPARE(platform_.openedFolders, (QStringList{folder, folder}));
        QCOMPARE(platform_.messageTexts(), (QStringList{kSampleQuestion, kSampleQuestion,
                                                        SamplesFolderNotOpenedMessage(folder)}));
        QVERIFY(platform_.messages.back().text.endsWith(folder));
        QCOMPARE(platform_.messages.back().style, MessageStyle::Ok);
        QCOMPARE(platform_.messages.back().caption, ApplicationTitle());
    }

    void onlyExactlyListedAndStillExistingSamplesAreSkipped() {
        touch(sample("a.flv"));
        touch(sample("b.flv"));
        touch(sample("c.flv"));
        // Writes the record directly, without Form_Load, with a yield that does nothing.
        RecordSampleFiles(app(), [] {});
        QVERIFY(QFile::remove(sample("b.flv")));
        touch(sample("later.flv")); // while recorded files remain, the record stands
        FileListModel& list = form_->ListView1->items();
        list.add(sample("a.flv"));
        // Matching is case-sensitive, so c.flv is still added beside C.FLV; a.flv is skipped as
        // listed and b.flv as gone.
        list.add(sample("C.FLV")); // other letter case: another text

        form_->PushButton11->click();
        QCOMPARE(rows(*form_), (QStringList{sample("a.flv"), sample("C.FLV"), sample("c.flv")}));
    }

    // The program's folder moved or renamed, as a portable copy is: the record names the old
    // place, and the samples are found again where the program runs from now.
    void aMovedApplicationFolderRecordsItsSamplesAgain() {
        touch(sample("a.flv"));
        touch(sample("b 日本.flv"));
        form_->Form_Load();
        const QString moved = path(QStringLiteral("moved Ωmega"));
        // The whole application folder moves, so every recorded path now names nothing.
        QVERIFY(QDir().rename(app(), moved));
        form_ = std::make_unique<Form1>(platform_, moved);
        form_->Form_Load(); // a record is kept: the start records nothing

        // The first press finds no recorded file, records the new folder's samples and adds them;
        // the second adds nothing.
        form_->PushButton11->click();
        form_->PushButton11->click();
        const QString samples = SamplesFolder(moved);
        const QStringList expected{samples + "a.flv", samples + "b 日本.flv"};
        QCOMPARE(rows(*form_), expected);
        QCOMPARE(platform_.messageTexts(), (QStringList{kSampleQuestion, kSampleQuestion}));
        // Stored as the first start stores it.
        QCOMPARE(settings::Read(QStringLiteral("Snapshot"), {}),
                 ScrambleText(expected.join(u'|'), SampleListKey(), [] {}));
    }

    void withoutARecordNothingIsAddedButTheQuestionComes() {
        touch(sample("a.flv"));
        // No Form_Load ran, so there is no record and the existing a.flv is not added.
        form_->PushButton11->click();
        QCOMPARE(rows(*form_), QStringList());
        QCOMPARE(platform_.messageTexts(), QStringList{kSampleQuestion});
    }
};

// Creates the application and runs each private slot as a test; each _data slot feeds its rows to
// the test of the same name.
QTEST_MAIN(FillTest)
#include "tst_fill.moc"
