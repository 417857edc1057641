// The window and its start-up: controls and captions, the start-up steps and what a first
// start stores, and the failures start-up reports and survives.
#include "app/form1.h"
#include "samples/sample_list.h"
#include "shell/application_title.h"
#include "shell/error_report.h"
#include "shell/settings.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/settings_store.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;
using test::ScriptedPlatform;

namespace {

// The place text that start-up failure reports end with, shared by the tests that check a report's
// wording.
const QString kLoad = QStringLiteral("in Clipcat2021/08/31.Form1.Form_Load ");

// Writes the bytes to a new file; if the file cannot be opened, QVERIFY records the failure and
// returns from this helper only, so the calling test goes on and fails on its own checks.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// Each test builds its own Form1 over a ScriptedPlatform and the temporary application folder, so
// that settings and folder contents are set up per test and not carried over.
class Form1Test : public QObject {
    Q_OBJECT
private:
    // One temporary folder lives as long as the test object; init empties it before each test, and
    // Form1 receives its path as the application folder.
    QTemporaryDir appFolder_;

    QString appPath(const QString& name) const { return appFolder_.filePath(name); }

private slots:
    // QtTest runs this before each test function. The folder is deleted whole and then re-created
    // with its Samples subfolder by mkpath, so each test starts with an empty store and an empty
    // Samples folder.
    void init() {
        test::ClearSettingsStore();
        QVERIFY(appFolder_.isValid());
        QDir(appFolder_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(appPath(QStringLiteral("Samples"))));
    }

    void controlsCarryTheirCaptions() {
        ScriptedPlatform platform;
        Form1 form(platform, appFolder_.path());
        const std::pair<QPushButton*, const char*> buttons[] = {
            {form.PushButton1, "Add FLV File(s)"},
            {form.PushButton4, "Add All FLV Files In Folder"},
            {form.PushButton5, "Move Up"},
            {form.PushButton6, "Move Down"},
            {form.PushButton10, "Clear List"},
            {form.PushButton11, "Load Sample/Example Files"},
            {form.PushButton2, "Start Joining"},
            {form.PushButton3, "..."}};
        // Each pair holds a button and the caption it must show.
        for (const auto& [button, caption] : buttons)
            QCOMPARE(button->text(), QString::fromLatin1(caption));
        QCOMPARE(form.Frame1->title(), QStringLiteral("Save Results To This Folder"));
        QCOMPARE(form.ProgressBar1->caption(), QStringLiteral("Progress Bar"));
        QCOMPARE(form.ProgressBar1->text(), QStringLiteral("Progress Bar"));
        // The output folder's text box and its browse button sit inside the frame rather than
        // directly on the window.
        QCOMPARE(form.Text1->parentWidget(), form.Frame1);
        QCOMPARE(form.PushButton3->parentWidget(), form.Frame1);
        QCOMPARE(form.font().family(), QStringLiteral("Arial"));
        QCOMPARE(form.font().pointSize(), 9);
        QVERIFY(form.font().bold());
    }

    // What the user sees on a screen of 96 dots per inch, where 15 design units make a pixel.
    void windowAndControlsHaveTheirDesignSizeInPixels() {
        ScriptedPlatform platform;
        Form1 form(platform, appFolder_.path());
        // At 15 design units a pixel, the window's 536 by 380 pixels are 8040 by 5700 units.
        QCOMPARE(form.logicalDpiX(), 96);
        QCOMPARE(form.size(), QSize(536, 380));
        QCOMPARE(form.ListView1->geometry(), QRect(8, 8, 456, 169));
        QCOMPARE(form.Text1->geometry(), QRect(16, 20, 442, 23));
        QCOMPARE(form.ProgressBar1->geometry(), QRect(8, 344, 520, 27));
    }

    void listIsFirstInTabOrder() {
        ScriptedPlatform platform;
        Form1 form(platform, appFolder_.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The list holds the focus once the window is active, and Tab moves from it to the Move Up
        // button.
        QCOMPARE(QApplication::focusWidget(), form.ListView1);
        QTest::keyClick(form.ListView1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.PushButton5);
    }

    void firstStartStoresDesktopAndSampleList() {
        writeFile(appPath(QStringLiteral("Samples/a.flv")), "FLV");
        ScriptedPlatform platform;
        // Native separators keep the expected texts right on both Windows and other platforms.
        platform.desktop = QDir::toNativeSeparators(QStringLiteral("/home/user/Desktop"));
        Form1 form(platform, appFolder_.path());
        form.Form_Load();

        // The stored and shown folder is the desktop with a separator appended.
        const QString stored = QDir::toNativeSeparators(QStringLiteral("/home/user/Desktop/"));
        QVERIFY(platform.messages.empty());
        QCOMPARE(form.Text1->text(), stored);
        QCOMPARE(settings::Read(QStringLiteral("Text1"), QString()), stored);
        // The sample list is kept scrambled with SampleListKey; unscrambled, it is the full path
        // of the single sample file.
        QCOMPARE(UnscrambleText(settings::Read(QStringLiteral("Snapshot"), QString()),
                                SampleListKey(), [] {}),
                 appFolder_.path() + QDir::toNativeSeparators(QStringLiteral("/Samples/a.flv")));
        // A first start writes exactly these two keys, under the application's settings group.
        QCOMPARE(test::StoredSettingKeys(), (QStringList{QStringLiteral("Tessellink/Snapshot"),
                                                         QStringLiteral("Tessellink/Text1")}));
        QCOMPARE(form.windowTitle(), QStringLiteral("Tessellink"));
        QCOMPARE(ApplicationTitle(), QStringLiteral("Tessellink"));
        QVERIFY(!form.windowIcon().isNull());
        // The column is 6500 units wide, and 6500 / 15 = 433.3 pixels.
        QCOMPARE(form.ListView1->items().headerData(0, Qt::Horizontal, Qt::DisplayRole),
                 QVariant(QStringLiteral("FLV File(s)")));
        QCOMPARE(form.ListView1->header()->sectionSize(0), 433); // 6500 units, rounded
        // The sample file is recorded in the stored snapshot but is not added to the list.
        QCOMPARE(form.ListView1->items().count(), 0);
    }

    // A stored folder is shown as it is: a separator is neither added nor removed, an empty value
    // is not replaced by the desktop, and text that is no path is accepted.
    void storedOutputFolderIsShownExactly_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("with separator") << "/srv/videos/";
        QTest::newRow("without separator") << "/srv/videos";
        QTest::newRow("empty stays empty") << "";
        QTest::newRow("any text") << "not a folder %s";
    }
    void storedOutputFolderIsShownExactly() {
        QFETCH(QString, stored);
        settings::Write(QStringLiteral("Text1"), stored);
        ScriptedPlatform platform;
        Form1 form(platform, appFolder_.path());
        form.Form_Load();
        QCOMPARE(form.Text1->text(), stored);
        // The default "absent" tells a missing key apart from a stored empty value.
        QCOMPARE(settings::Read(QStringLiteral("Text1"), QStringLiteral("absent")), stored);
    }

    // An existing snapshot is left untouched, even though the Samples folder now holds a file it
    // does not name.
    void storedSampleListIsNotRecordedAgain() {
        settings::Write(QStringLiteral("Snapshot"), QStringLiteral("kept"));
        writeFile(appPath(QStringLiteral("Samples/new.flv")), "FLV");
        ScriptedPlatform platform;
        Form1 form(platform, appFolder_.path());
        form.Form_Load();
        QCOMPARE(settings::Read(QStringLiteral("Snapshot"), QString()), QStringLiteral("kept"));
    }

    // A cursor file that cannot be read leads to one report, and the later start-up steps still
    // set the title and fill the output folder.
    void damagedHandCursorIsReportedAndStartUpGoesOn() {
        writeFile(appPath(QStringLiteral("HAND-M.CUR")), "not a cursor");
        ScriptedPlatform platform;
        Form1 form(platform, appFolder_.path());
        form.Form_Load();
        // The unsigned literal matches the unsigned type of the messages' size.
        QCOMPARE(platform.messages.size(), 1u);
        QVERIFY(platform.messages[0].text.endsWith(
            kLoad + QStringLiteral("at line 106\r\rPlease email screenshot of this message to "
                                   "support@tessellink.org")));
        QCOMPARE(form.windowTitle(), QStringLiteral("Tessellink"));
        QVERIFY(!form.Text1->text().isEmpty());
    }

    // Without a desktop path the output folder step fails with one report, but the list's column
    // is still set up, so later steps still run.
    void missingDesktopLosesOnlyTheOutputFolderStep() {
        settings::Write(QStringLiteral("Text1"), QStringLiteral("/stored/"));
        ScriptedPlatform platform;
        platform.desktop.clear();
        Form1 form(platform, appFolder_.path());
        form.Form_Load();
        // ErrorReportText builds the same text that start-up shows, from the error, the place and
        // the line number.
        QCOMPARE(platform.messageTexts(),
                 QStringList{ErrorReportText(QStringLiteral("Invalid procedure call or argument"),
                                             kLoad, 132)});
        // The default comes first, so the stored value is not shown either.
        QCOMPARE(form.Text1->text(), QString());
        QCOMPARE(form.ListView1->items().headerData(0, Qt::Horizontal, Qt::DisplayRole),
                 QVariant(QStringLiteral("FLV File(s)")));
    }

    // Every change of the output folder's text is stored as it happens, an emptied box too.
    void typingStoresEveryChange() {
        ScriptedPlatform platform;
        Form1 form(platform, appFolder_.path());
        form.Form_Load();
        form.Text1->clear();
        // The default "absent" shows that clearing the box stored an empty value rather than
        // removing the key.
        QCOMPARE(settings::Read(QStringLiteral("Text1"), QStringLiteral("absent")), QString());
        QStringList stored;
        // Qt calls a signal's slots in the order they were connected. This lambda is connected
        // after the form's own handler, so it reads the setting after each keystroke has been
        // stored.
        connect(form.Text1, &QLineEdit::textChanged, this,
                [&] { stored.append(settings::Read(QStringLiteral("Text1"), {})); });
        QTest::keyClicks(form.Text1, QStringLiteral("/v"));
        // Typing "/v" changes the text twice, and each of the two steps was already stored when it
        // happened.
        QCOMPARE(stored, (QStringList{QStringLiteral("/"), QStringLiteral("/v")}));
    }

    void closingEndsTheProcess() {
        ScriptedPlatform platform;
        Form1 form(platform, appFolder_.path());
        form.show();
        form.close();
        // The window's close reaches the platform's end-process call exactly once.
        QCOMPARE(platform.endProcessCalls, 1);
    }
};

// QTEST_MAIN supplies the application object and main; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(Form1Test)
#include "tst_form1.moc"
