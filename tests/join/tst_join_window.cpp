// "Start Joining" and "..." on the window, with merge scripts written by the tests: the run's
// order of work, its messages and progress, what it leaves behind, its guards, and how it ends
// when a file it needs never arrives.
#include "app/form1.h"
#include "fsutil/path.h"
#include "os/program_run.h"
#include "os/shell_execute.h"
#include "shell/application_title.h"
#include "shell/settings.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/settings_store.h"
#include "tests/support/under_wine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

using namespace tl;
using test::ScriptedPlatform;

namespace {

// The merge scripts, in the language of this system's shell: on Windows they run through the
// command interpreter, as Merge.bat does.
#if defined(Q_OS_WIN)
// Joins by plain concatenation, as far as the run can tell a real join, and counts its runs.
const QByteArray kConcatenatingScript = "@echo run>> runs.log\r\n"
                                        "@copy /b 1.flv+2.flv merge.flv >nul\r\n"
                                        "@if errorlevel 1 exit /b 1\r\n"
                                        "@type nul > temp.flv\r\n";
const QByteArray kFailingScript = "@echo bad input: not an FLV file>&2\r\n"
                                  "@exit /b 3\r\n";
const QByteArray kFailsOnC = "@find \"C\" 2.flv >nul\r\n"
                             "@if not errorlevel 1 exit /b 4\r\n";
// Merge.bat has the joiner grow the running result as merge.flv.
const QByteArray kWarns = "@echo tessellink-join: warning: '2.flv': odd tail; dropped>&2\r\n"
                          "@find \"A\" 1.flv >nul\r\n"
                          "@if not errorlevel 1 echo tessellink-join: warning: 'merge.flv': "
                          "damaged>&2\r\n";
// Signals that the merge began, then takes its time (ping waits a second between its tries) as a
// joiner of large files would.
const QByteArray kSlowScript = "@echo run>> runs.log\r\n"
                               "@copy /b 1.flv merge.flv >nul\r\n"
                               "@type nul > merging\r\n"
                               "@ping -n 4 127.0.0.1 >nul\r\n"
                               "@type 2.flv >> merge.flv\r\n"
                               "@if not errorlevel 1 type nul > temp.flv\r\n";
// The interpreter cannot read part of a file: the test leaves the input's quarters beside the
// script, and the running result grows by one of them a second.
// (Written out step by step: wine's interpreter loses a redirection inside a bracketed loop.)
const QByteArray kGrowingScript = QByteArray("@type quarter >> 1.flv\r\n"
                                             "@ping -n 2 127.0.0.1 >nul\r\n")
                                      .repeated(4) +
                                  "@move 1.flv merge.flv >nul\r\n"
                                  "@if not errorlevel 1 type nul > temp.flv\r\n";
#else
// Joins by plain concatenation, as far as the run can tell a real join, and counts its runs.
const QByteArray kConcatenatingScript = "echo run >> runs.log\n"
                                        "cat 1.flv 2.flv > merge.flv || exit 1\n"
                                        ": > temp.flv\n";
const QByteArray kFailingScript = "echo 'bad input: not an FLV file' >&2\nexit 3\n";
const QByteArray kFailsOnC = "grep -q C 2.flv && exit 4\n";
const QByteArray kWarns = "echo \"tessellink-join: warning: '2.flv': odd tail; dropped\" >&2\n"
                          "grep -q A 1.flv && echo \"tessellink-join: warning: '1.flv': "
                          "damaged\" >&2\n";
// Signals that the merge began, then takes its time as a joiner of large files would, ending
// when asked to, as the joiner does.
const QByteArray kSlowScript = "echo run >> runs.log\n"
                               "cat 1.flv > merge.flv\n"
                               ": > merging\n"
                               "env --default-signal=TERM sleep 3 || exit 1\n"
                               "cat 2.flv >> merge.flv && : > temp.flv\n";
// The running result grows by an eighth of an input of 800 bytes every tenth of a second.
const QByteArray kGrowingScript =
    "for i in 1 2 3 4 5 6 7 8; do\n"
    "  dd if=2.flv bs=100 skip=$((i - 1)) count=1 2>/dev/null >> 1.flv\n"
    "  sleep 0.1\n"
    "done\n"
    "mv 1.flv merge.flv && : > temp.flv\n";
#endif

const QString kDone = QStringLiteral("Done.");

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What the window shows while a run goes on, seen at every turn of the event loop.
struct Shown {
    int value;
    QString caption;
    bool busy;
    bool operator==(const Shown&) const = default;
};

// Records each new state of the progress bar and the pointer while a run lets the event loop
// turn, and lets a test act in the middle of a run.
class RunWatcher {
public:
    RunWatcher(Form1& form, std::function<void(const Shown&)> during = {})
        : form_(form), during_(std::move(during)) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }

    QList<Shown> states;

private:
    void look() {
        const Shown now{form_.ProgressBar1->value(), form_.ProgressBar1->caption(),
                        form_.mousePointer().busy()};
        if (!states.isEmpty() && states.back() == now)
            return;
        states.append(now);
        if (during_)
            during_(now);
    }

    Form1& form_;
    std::function<void(const Shown&)> during_;
    QTimer timer_;
};

} // namespace

class JoinWindowTest : public QObject {
    Q_OBJECT
private:
    std::optional<QTemporaryDir> app_;
    std::optional<QTemporaryDir> inputs_;
    std::optional<QTemporaryDir> output_;
    std::unique_ptr<ScriptedPlatform> platform_;
    std::unique_ptr<Form1> form_;

    QString appFile(const QString& name) const { return app_->filePath(name); }
    QString outputFolder() const { return QDir::toNativeSeparators(output_->path()); }
    QString joined() const { return output_->filePath(QStringLiteral("joined.flv")); }
    QString script() const {
        return appFile(QLatin1String("Merge") + QLatin1String(kScriptSuffix));
    }

    QString input(const QString& name, const QByteArray& content) const {
        const QString path = QDir::toNativeSeparators(inputs_->filePath(name));
        writeFile(path, content);
        return path;
    }

    void list(const QStringList& paths) {
        form_->ListView1->items().clear();
        form_->ListView1->items().add(paths);
    }

    // The files the run left in the application folder.
    QStringList appEntries() const { return QDir(app_->path()).entryList(QDir::Files, QDir::Name); }

    int scriptRuns() const {
        return static_cast<int>(readFile(appFile(QStringLiteral("runs.log"))).count('\n'));
    }

    // `expected` shows in this order among the states seen (the bar may show more in between,
    // as the merge script's output grows), and the bar never goes back.
    static void verifyProgress(const QList<Shown>& states, const QList<Shown>& expected) {
        qsizetype next = 0;
        for (qsizetype i = 0; i < states.size(); ++i) {
            if (i > 0)
                QVERIFY2(states[i].value >= states[i - 1].value, "the bar went back");
            if (next < expected.size() && states[i] == expected[next])
                ++next;
        }
        if (next < expected.size()) {
            for (const Shown& state : states)
                qWarning() << state.value << state.caption << state.busy;
            QFAIL(qPrintable(QStringLiteral("state %1 not seen in order").arg(next)));
        }
    }

    void verifyIdle() {
        QCOMPARE(form_->ProgressBar1->value(), 0);
        QCOMPARE(form_->ProgressBar1->caption(), QStringLiteral("Progress Bar"));
        QCOMPARE(form_->mousePointer().value(), MousePointer::kDefault);
    }

private slots:
    void init() {
        test::ClearSettingsStore();
        app_.emplace();
        inputs_.emplace();
        output_.emplace();
        QVERIFY(app_->isValid() && inputs_->isValid() && output_->isValid());
        writeFile(script(), kConcatenatingScript);
        platform_ = std::make_unique<ScriptedPlatform>();
        form_ = std::make_unique<Form1>(*platform_, QDir::toNativeSeparators(app_->path()));
        SetApplicationTitle();
        form_->Text1->setText(outputFolder() + kPathSeparator);
    }

    void cleanup() {
        form_.reset();
        platform_.reset();
    }

    void joinsInListOrderIntoTheOutputFolder() {
        const QStringList rows = {input(QStringLiteral("p.flv"), "P1"),
                                  input(QStringLiteral("Q ü space.flv"), "Q22"),
                                  input(QStringLiteral("r.flv"), "R333")};
        list(rows);
        // A typed folder without a trailing separator serves as well.
        form_->Text1->setText(outputFolder());
        RunWatcher watcher(*form_);
        form_->PushButton2->click();

        QCOMPARE(platform_->messageTexts(), QStringList{kDone});
        QVERIFY2(platform_->programRuns.empty(), "no joiner here, so nothing is checked");
        QCOMPARE(platform_->messages.front().caption, ApplicationTitle());
        QCOMPARE(platform_->messages.front().style, MessageStyle::Ok);
        QCOMPARE(readFile(joined()), QByteArray("P1Q22R333"));
        QCOMPARE(scriptRuns(), 2);
        // The result moved into the output folder: no full-size copy stays behind, only the
        // script's sign.
        QCOMPARE(appEntries(),
                 (QStringList{QFileInfo(script()).fileName(), QStringLiteral("runs.log"),
                              QStringLiteral("temp.flv")}));
        // The bar follows the bytes: each input is copied (2, 3, 4 bytes) and every one but the
        // first merged, 16 bytes of work in all. The hourglass shows once the first file is in
        // place.
        verifyProgress(watcher.states, {{0, QStringLiteral("Progress Bar"), false},
                                        {0, QStringLiteral("Processing: p.flv"), false},
                                        {13, QStringLiteral("Processing: Q ü space.flv"), true},
                                        {31, QStringLiteral("Processing: Q ü space.flv"), true},
                                        {50, QStringLiteral("Processing: r.flv"), true},
                                        {75, QStringLiteral("Processing: r.flv"), true}});
        verifyIdle();
        QCOMPARE(form_->ListView1->items().count(), 3);
        QCOMPARE(form_->ListView1->items().text(2), rows[1]);

        // A second run starts afresh and replaces the joined file of the first.
        list({rows[2], rows[0]});
        form_->PushButton2->click();
        QCOMPARE(platform_->messageTexts(), (QStringList{kDone, kDone}));
        QCOMPARE(readFile(joined()), QByteArray("R333P1"));
        QCOMPARE(scriptRuns(), 3);
    }

    // With the joiner beside the program its check runs before anything is copied. Only an
    // answer that names a row it cannot join stops the run; any other answer leaves the run as
    // it is without the joiner. Rows the check got through show its details in their tooltips.
    void checkRunsBeforeAnythingIsCopied_data() {
        QTest::addColumn<bool>("ended");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("refusal"); // empty: the run ends in "Done."
        QTest::addColumn<QStringList>("details");
        // Row 2's name lies outside every narrow code page: it reaches the joiner and comes back
        // in its answer unchanged.
        const QByteArray lines = "'p': video A\n'q ü 日本': video B 日本\n'r': video C\n";
        QTest::newRow("all rows can be joined")
            << true << 0 << lines << QByteArray("tessellink-join: warning: cut\n") << QString()
            << QStringList{"video A", "video B 日本", "video C"};
        QTest::newRow("row 2 refused")
            << true << 1 << QByteArray("'p': video A\n")
            << QByteArray("tessellink-join: warning: cut\ntessellink-join: input 2 cannot be "
                          "joined: cannot join '%1' and '%2': the video codec differs (X in "
                          "'%1', Y in '%2'); use --force to join them anyway\n")
            << QStringLiteral("Cannot join row 2, \"%2\".\r\rCannot join \"p.flv\" and \"q ü "
                              "日本.flv\": the video codec differs (X in \"p.flv\", Y in \"q ü "
                              "日本.flv\").\r\rNothing was copied.")
            << QStringList{"video A", "", ""};
        QTest::newRow("row 1 refused")
            << true << 1 << QByteArray()
            << QByteArray("tessellink-join: input 1 cannot be joined: '%1' is not an FLV file\n")
            << QStringLiteral("Cannot join row 1, \"%1\".\r\r\"p.flv\" is not an FLV "
                              "file.\r\rNothing was copied.")
            << QStringList{"", "", ""};
        QTest::newRow("a joiner without the check")
            << true << 2 << QByteArray()
            << QByteArray("tessellink-join: The following argument was not expected: --check\n")
            << QString() << QStringList{"", "", ""};
        QTest::newRow("the check did not end")
            << false << 0 << QByteArray() << QByteArray() << QString() << QStringList{"", "", ""};
        QTest::newRow("a refusal without its reason")
            << true << 1 << QByteArray("'p': video A\n") << QByteArray("out of memory\n")
            << QString() << QStringList{"", "", ""};
        QTest::newRow("a refusal of a row not listed")
            << true << 1 << lines
            << QByteArray("tessellink-join: input 4 cannot be joined: 'x' is not an FLV file\n")
            << QString() << QStringList{"", "", ""};
        QTest::newRow("a line missing") << true << 0 << QByteArray("'p': video A\n") << QByteArray()
                                        << QString() << QStringList{"", "", ""};
    }
    void checkRunsBeforeAnythingIsCopied() {
        QFETCH(bool, ended);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(QString, refusal);
        QFETCH(QStringList, details);
        const QString joiner =
            appFile(QStringLiteral("tessellink-join") + QLatin1String(kProgramSuffix));
        writeFile(joiner, {});
        const QStringList rows = {input(QStringLiteral("p.flv"), "P1"),
                                  input(QStringLiteral("q ü 日本.flv"), "Q22"),
                                  input(QStringLiteral("r.flv"), "R333")};
        list(rows);
        const QStringList before = appEntries();
        // %1 and %2 stand for the paths of rows 1 and 2.
        const auto withRows = [&](QString text) {
            return text.replace("%1", rows[0]).replace("%2", rows[1]);
        };
        err = withRows(QString::fromUtf8(err)).toUtf8();
        refusal = withRows(refusal);
        platform_->onRunProgram = [&](const ScriptedPlatform::ProgramRun&) {
            return ProgramOutput{ended, exitCode, out, err};
        };
        form_->PushButton2->click();

        QCOMPARE(platform_->programRuns.size(), 1u);
        QCOMPARE(QDir::toNativeSeparators(platform_->programRuns[0].program),
                 QDir::toNativeSeparators(joiner));
        QCOMPARE(platform_->programRuns[0].arguments, QStringList{"--check"} + rows);
        if (refusal.isEmpty()) {
            QCOMPARE(platform_->messageTexts(), QStringList{kDone});
            QCOMPARE(readFile(joined()), QByteArray("P1Q22R333"));
        } else {
            QCOMPARE(platform_->messageTexts(), QStringList{refusal});
            QCOMPARE(scriptRuns(), 0);
            QCOMPARE(appEntries(), before);
            QVERIFY(!QFile::exists(joined()));
        }
        verifyIdle();
        for (int i = 0; i < rows.size(); ++i) {
            const QString expected = details[i].isEmpty() ? rows[i] : rows[i] + '\n' + details[i];
            QCOMPARE(form_->ListView1->items().data(form_->ListView1->items().index(i, 0),
                                                    Qt::ToolTipRole),
                     QVariant(expected));
        }
    }

    void sameFileTwiceIsJoinedWithItself() {
        const QString p = input(QStringLiteral("p.flv"), "P1");
        list({p, p});
        form_->PushButton2->click();
        QCOMPARE(platform_->messageTexts(), QStringList{kDone});
        QCOMPARE(readFile(joined()), QByteArray("P1P1"));
    }

    // While a run goes on, "Start Joining" does nothing, nor do the list commands once the
    // hourglass shows.
    void duringARunStartJoiningAndTheListCommandsDoNothing() {
        const QStringList rows = {input(QStringLiteral("a.flv"), "A"),
                                  input(QStringLiteral("b.flv"), "B"),
                                  input(QStringLiteral("c.flv"), "C")};
        list(rows);
        form_->ListView1->select(2);
        int pressed = 0;
        RunWatcher watcher(*form_, [&](const Shown& shown) {
            if (shown.caption != u"Processing: b.flv" || pressed > 0)
                return;
            ++pressed;
            form_->PushButton2->click();
            form_->PushButton5->click();
            form_->PushButton6->click();
            form_->PushButton10->click();
            form_->ListView1_KeyDown(Qt::Key_Delete, Qt::NoModifier);
            form_->ListView1_DblClick();
            QCOMPARE(form_->ListView1->items().count(), 3);
        });
        form_->PushButton2->click();
        QCOMPARE(pressed, 1);
        QCOMPARE(platform_->messageTexts(), QStringList{kDone});
        QCOMPARE(scriptRuns(), 2);
        QCOMPARE(readFile(joined()), QByteArray("ABC"));
        for (int row = 1; row <= 3; ++row)
            QCOMPARE(form_->ListView1->items().text(row), rows[row - 1]);
    }

    // Rows added in the middle of a run wait for the next one and do not change its progress.
    void rowsAddedDuringARunWaitForTheNext() {
        list({input(QStringLiteral("a.flv"), "A"), input(QStringLiteral("b.flv"), "B")});
        const QString late = input(QStringLiteral("late.flv"), "L");
        RunWatcher watcher(*form_, [&](const Shown& shown) {
            if (shown.caption == u"Processing: a.flv" && form_->ListView1->items().count() == 2)
                form_->ListView1->items().add(late);
        });
        form_->PushButton2->click();
        QCOMPARE(platform_->messageTexts(), QStringList{kDone});
        QCOMPARE(readFile(joined()), QByteArray("AB"));
        // The progress counts the two rows of the run: one byte copied of three to move.
        verifyProgress(watcher.states, {{0, QStringLiteral("Processing: a.flv"), false},
                                        {67, QStringLiteral("Processing: b.flv"), true}});
        QCOMPARE(watcher.states.back().caption, QStringLiteral("Processing: b.flv"));
        QCOMPARE(form_->ListView1->items().count(), 3);
    }

    void tooFewFilesStartsNothing_data() {
        QTest::addColumn<int>("rows");
        QTest::newRow("empty list") << 0;
        QTest::newRow("one row") << 1;
    }
    void tooFewFilesStartsNothing() {
        QFETCH(int, rows);
        if (rows == 1)
            list({input(QStringLiteral("a.flv"), "A")});
        form_->PushButton2->click();
        form_->PushButton2->click();
        const QString message = QStringLiteral("Must be more than 1 files.");
        QCOMPARE(platform_->messageTexts(), (QStringList{message, message}));
        QCOMPARE(platform_->messages.front().caption, ApplicationTitle());
        QCOMPARE(scriptRuns(), 0);
        QVERIFY(!QFile::exists(appFile(QStringLiteral("1.flv"))));
        verifyIdle();
    }

    void missingOutputFolderStartsNothing_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty") << "";
        QTest::newRow("missing") << "missing";
        QTest::newRow("a file") << "a.flv";
    }
    void missingOutputFolderStartsNothing() {
        QFETCH(QString, folder);
        list({input(QStringLiteral("a.flv"), "A"), input(QStringLiteral("b.flv"), "B")});
        form_->Text1->setText(folder.isEmpty() ? folder : inputs_->filePath(folder));
        writeFile(appFile(QStringLiteral("temp.flv")), "earlier");
        form_->PushButton2->click();
        QCOMPARE(
            platform_->messageTexts(),
            QStringList{QStringLiteral("Folder does not exist. Please select another folder.")});
        QCOMPARE(readFile(appFile(QStringLiteral("temp.flv"))), QByteArray("earlier"));
        QCOMPARE(scriptRuns(), 0);
        verifyIdle();
    }

    // Each way a file the run needs can fail to arrive ends the run with a message that names
    // it; the old joined file stays, and once the cause is gone the next run succeeds.
    void runStopsWhenAFileNeverArrives_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("expected"); // parts of the message
        QTest::newRow("first input missing")
            << "first input missing"
            << QStringList{QStringLiteral("a.flv"), QStringLiteral("1.flv")};
        QTest::newRow("later input missing")
            << "later input missing"
            << QStringList{QStringLiteral("b.flv"), QStringLiteral("2.flv")};
        QTest::newRow("script fails")
            << "script fails"
            << QStringList{QStringLiteral("b.flv"), QStringLiteral("Bad input: not an FLV file.")};
        QTest::newRow("script fails after a success")
            << "script fails in the last pass"
            << QStringList{QStringLiteral("c.flv"),
                           QStringLiteral("The merge script ended with exit status 4.")};
        QTest::newRow("script missing")
            << "script missing"
            << QStringList{QStringLiteral("Merge"), QStringLiteral("File not found")};
        QTest::newRow("joined file cannot be written")
            << "output blocked" << QStringList{QStringLiteral("joined.flv")};
    }
    void runStopsWhenAFileNeverArrives() {
        QFETCH(QString, fault);
        QFETCH(QStringList, expected);
        const QStringList rows = {input(QStringLiteral("a.flv"), "A"),
                                  input(QStringLiteral("b.flv"), "B"),
                                  input(QStringLiteral("c.flv"), "C")};
        list(rows);
        writeFile(joined(), "old");
        std::function<void()> repair;
        if (fault == u"first input missing" || fault == u"later input missing") {
            const QString& gone = fault.startsWith(u"first") ? rows[0] : rows[1];
            QVERIFY(QFile::rename(gone, gone + QLatin1String(".away")));
            // Working files left by an abandoned run must not stand in for the missing copy.
            writeFile(appFile(QStringLiteral("1.flv")), "stale");
            writeFile(appFile(QStringLiteral("2.flv")), "stale");
            repair = [gone] { QFile::rename(gone + QLatin1String(".away"), gone); };
        } else if (fault == u"script fails") {
            writeFile(script(), kFailingScript);
            repair = [this] { writeFile(script(), kConcatenatingScript); };
        } else if (fault == u"script fails in the last pass") {
            writeFile(script(), kFailsOnC + kConcatenatingScript);
            repair = [this] { writeFile(script(), kConcatenatingScript); };
        } else if (fault == u"script missing") {
            QVERIFY(QFile::remove(script()));
            repair = [this] { writeFile(script(), kConcatenatingScript); };
        } else {
            QVERIFY(QFile::remove(joined()));
            QVERIFY(QDir(output_->path()).mkdir(QStringLiteral("joined.flv")));
            repair = [this] { QDir(joined()).removeRecursively(); };
        }

        // Nothing on the window may read like success behind the message.
        std::optional<Shown> behind;
        platform_->onMessage = [&](const ScriptedPlatform::Message&) {
            behind = Shown{form_->ProgressBar1->value(), form_->ProgressBar1->caption(),
                           form_->mousePointer().busy()};
        };
        form_->PushButton2->click();
        QCOMPARE(platform_->messages.size(), std::size_t{1});
        const QString message = platform_->messageTexts().front();
        for (const QString& part : expected)
            QVERIFY2(message.contains(part), qPrintable(message));
        QVERIFY(message.endsWith(QLatin1String("Joining was stopped.")));
        QVERIFY(behind == (Shown{0, QStringLiteral("Progress Bar"), false}));
        platform_->onMessage = {};
        if (fault == u"script fails") {
            // The script's own words stay at hand.
            QCOMPARE(platform_->messages.front().details,
                     rows[1] + QLatin1String(":\nThe merge script \"") +
                         QDir::toNativeSeparators(script()) +
                         QLatin1String("\" ended with exit status 3:\nbad input: not an FLV file"));
        }
        if (fault != u"output blocked")
            QCOMPARE(readFile(joined()), QByteArray("old"));
        // The working copies went with the run; only the script's own files stay.
        for (const char* name : {"1.flv", "2.flv", "merge.flv"})
            QVERIFY2(!QFile::exists(appFile(QLatin1String(name))), name);
        verifyIdle();

        repair();
        form_->PushButton2->click();
        QCOMPARE(platform_->messageTexts().back(), kDone);
        QCOMPARE(readFile(joined()), QByteArray("ABC"));
    }

    // The joined file would take the place of a listed file, reached in any way: nothing is done.
    void outputThatIsAListedFileIsRefused_data() {
        QTest::addColumn<QString>("listedAs");
        QTest::newRow("same path") << "joined.flv";
        QTest::newRow("through ./") << "./joined.flv";
#if !defined(Q_OS_WIN) // only administrators may make symbolic links there
        QTest::newRow("symbolic link") << "link.flv";
#endif
        QTest::newRow("hard link") << "hard.flv";
    }
    void outputThatIsAListedFileIsRefused() {
        QFETCH(QString, listedAs);
        writeFile(joined(), "precious");
        if (listedAs == u"link.flv")
            QVERIFY(QFile::link(joined(), output_->filePath(listedAs)));
        if (listedAs == u"hard.flv") {
            std::error_code error;
            std::filesystem::create_hard_link(
                QFileInfo(joined()).filesystemFilePath(),
                QFileInfo(output_->filePath(listedAs)).filesystemFilePath(), error);
            QVERIFY2(!error, error.message().c_str());
        }
        const QString listed =
            QDir::toNativeSeparators(output_->path() + QLatin1Char('/') + listedAs);
        list({listed, input(QStringLiteral("second.flv"), "S")});
        writeFile(appFile(QStringLiteral("temp.flv")), "earlier");
        const QStringList before = appEntries();

        form_->PushButton2->click();
        QCOMPARE(platform_->messageTexts(),
                 QStringList{QLatin1String("The joined file would replace \"") + listed +
                             QLatin1String("\", which is one of the files to join. Please select "
                                           "another folder.")});
        QCOMPARE(readFile(joined()), QByteArray("precious"));
        QCOMPARE(appEntries(), before);
        QCOMPARE(readFile(appFile(QStringLiteral("temp.flv"))), QByteArray("earlier"));
        QCOMPARE(scriptRuns(), 0);
        verifyIdle();

        // Another folder joins the same list.
        QTemporaryDir elsewhere;
        form_->Text1->setText(QDir::toNativeSeparators(elsewhere.path()));
        form_->PushButton2->click();
        QCOMPARE(platform_->messageTexts().back(), kDone);
        QCOMPARE(readFile(elsewhere.filePath(QStringLiteral("joined.flv"))),
                 QByteArray("preciousS"));
    }

    // What the script said in each pass is kept, by the listed file it concerns, behind "Done.".
    void warningsOfEveryPassAreInTheDetailsOfDone() {
        writeFile(script(), kWarns + kConcatenatingScript);
        const QStringList rows = {input(QStringLiteral("a.flv"), "A"),
                                  input(QStringLiteral("b.flv"), "B"),
                                  input(QStringLiteral("c.flv"), "C")};
        list(rows);
        form_->PushButton2->click();
        QCOMPARE(platform_->messageTexts(), QStringList{kDone});
        // Row 1's own trouble shows in pass 2, and pass 3's running result holds "A" too.
        QCOMPARE(platform_->messages.front().details,
                 rows[0] + QLatin1String(":\n\"a.flv\": damaged\n\n") + rows[1] +
                     QLatin1String(":\n\"b.flv\": odd tail; dropped\n\n") + rows[2] +
                     QLatin1String(":\n\"c.flv\": odd tail; dropped\nThe files before it: "
                                   "damaged"));
        // A quiet script leaves a plain "Done.".
        writeFile(script(), kConcatenatingScript);
        form_->PushButton2->click();
        QCOMPARE(platform_->messages.back().details, QString());
    }

    // Escape or closing the window asks first; Yes stops the script where it stands, and the
    // run leaves nothing behind: no working copy, no change in the output folder.
    void stoppingARun_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Escape, Yes") << "escape" << true;
        QTest::newRow("Escape, No") << "escape" << false;
        QTest::newRow("close, Yes") << "close" << true;
        QTest::newRow("close, No") << "close" << false;
    }
    void stoppingARun() {
        QFETCH(QString, how);
        QFETCH(bool, yes);
        writeFile(script(), kSlowScript);
        list({input(QStringLiteral("a.flv"), "A"), input(QStringLiteral("b.flv"), "B")});
        writeFile(joined(), "old");
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        platform_->messageAnswers = {yes ? MessageAnswer::Yes : MessageAnswer::No};
        bool asked = false;
        RunWatcher watcher(*form_, [&](const Shown&) {});
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (asked || !QFile::exists(appFile(QStringLiteral("merging"))))
                return;
            asked = true;
            if (how == u"escape")
                QTest::keyClick(form_->ListView1, Qt::Key_Escape);
            else
                form_->close();
        });
        poll.start(5);
        QElapsedTimer clock;
        clock.start();
        form_->PushButton2->click();

        QVERIFY(asked);
        QCOMPARE(platform_->messages.front().text, QStringLiteral("Stop joining?"));
        QCOMPARE(platform_->messages.front().style, MessageStyle::YesNo);
        QCOMPARE(platform_->messages.front().caption, ApplicationTitle());
        verifyIdle();
        if (!yes) {
            QCOMPARE(platform_->messageTexts().back(), kDone);
            QCOMPARE(readFile(joined()), QByteArray("AB"));
            QCOMPARE(platform_->endProcessCalls, 0);
            return;
        }
        QCOMPARE(platform_->messageTexts().back(), QStringLiteral("Joining was stopped."));
        QCOMPARE(platform_->messages.size(), std::size_t{2});
        QVERIFY2(clock.elapsed() < 2500, "the script was not stopped");
        QCOMPARE(readFile(joined()), QByteArray("old"));
        QCOMPARE(QDir(output_->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("joined.flv")});
        // The script never got to its end.
        QVERIFY(!QFile::exists(appFile(QStringLiteral("temp.flv"))));
        for (const char* name : {"1.flv", "2.flv", "merge.flv"})
            QVERIFY2(!QFile::exists(appFile(QLatin1String(name))), name);
        // A window closed during the run closes once the run has stopped.
        QCOMPARE(platform_->endProcessCalls, how == u"close" ? 1 : 0);
    }

    // A long copy into the working folder lets the window repaint, and a stop ends it there:
    // nothing is left in the working folder, and the script never runs.
    void aStopEndsALongCopyWhereItStands() {
        if (test::RunsUnderWine())
            QSKIP("wine's CopyFileExW calls no progress routine: the window waits for its end");
        const QByteArray big(40 << 20, 'a'); // a copy asks every 16 MiB
        const QString first = input(QStringLiteral("big.flv"), big);
        list({first, input(QStringLiteral("b.flv"), "B")});
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        platform_->messageAnswers = {MessageAnswer::Yes};
        bool asked = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            const QStringList copying =
                QDir(app_->path()).entryList({QStringLiteral("1.flv.part*")}, QDir::Files);
            if (asked || copying.isEmpty())
                return;
            asked = true;
            QTest::keyClick(form_->ListView1, Qt::Key_Escape);
        });
        poll.start(0);
        form_->PushButton2->click();

        QVERIFY2(asked, "the window got no turn while the input was copied");
        QCOMPARE(platform_->messageTexts(), (QStringList{QStringLiteral("Stop joining?"),
                                                         QStringLiteral("Joining was stopped.")}));
        verifyIdle();
        QCOMPARE(appEntries(), QStringList{QFileInfo(script()).fileName()});
        QCOMPARE(readFile(first), big);
        QVERIFY(!QFile::exists(joined()));
    }

    // Escape outside a run asks nothing.
    void escapeWithoutARunDoesNothing() {
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QTest::keyClick(form_->ListView1, Qt::Key_Escape);
        QVERIFY(platform_->messages.empty());
    }

    // While the script grows the running result, the bar moves with it under the same caption.
    void barMovesDuringAMerge() {
        writeFile(script(), kGrowingScript);
#if defined(Q_OS_WIN)
        writeFile(appFile(QStringLiteral("quarter")), QByteArray(200, 'b'));
#endif
        list({input(QStringLiteral("a.flv"), QByteArray(800, 'a')),
              input(QStringLiteral("b.flv"), QByteArray(800, 'b'))});
        RunWatcher watcher(*form_);
        form_->PushButton2->click();
        QCOMPARE(platform_->messageTexts(), QStringList{kDone});
        QCOMPARE(readFile(joined()), QByteArray(800, 'a') + QByteArray(800, 'b'));
        // 800 bytes copied, 800 copied again, then 800 merged: the merge is the last third.
        int during = 0;
        for (const Shown& shown : watcher.states) {
            if (shown.caption == u"Processing: b.flv" && shown.value > 67 && shown.value < 100)
                ++during;
        }
        QVERIFY2(during >= 2, qPrintable(QString::number(during)));
        verifyProgress(watcher.states, {{67, QStringLiteral("Processing: b.flv"), true}});
    }

    void dotsShowsTheChosenFolderWithOneSeparator() {
        const QString chosen = outputFolder();
        platform_->folderAnswers = {chosen, QString()};
        form_->PushButton3->click();
        const QString shown = chosen + kPathSeparator;
        QCOMPARE(form_->Text1->text(), shown);
        QCOMPARE(settings::Read(QStringLiteral("Text1"), {}), shown);
        QCOMPARE(settings::Read(QStringLiteral("LastFolderDot"), {}), chosen);
        QCOMPARE(platform_->folderRequests.front().prompt, QStringLiteral("Please select folder:"));
        QCOMPARE(platform_->folderRequests.front().startFolder, QString());

        // The next press opens on the folder chosen last; cancelling it changes nothing.
        form_->PushButton3->click();
        QCOMPARE(platform_->folderRequests.back().startFolder, chosen);
        QCOMPARE(form_->Text1->text(), shown);
        QCOMPARE(settings::Read(QStringLiteral("Text1"), {}), shown);
        QCOMPARE(settings::Read(QStringLiteral("LastFolderDot"), {}), chosen);
        QVERIFY(platform_->messages.empty());
    }

    void dotsKeepsTheRootsOneSeparator() {
        const QString root = QDir::toNativeSeparators(QDir::rootPath());
        platform_->folderAnswers = {root};
        form_->PushButton3->click();
        QCOMPARE(form_->Text1->text(), root);
        QCOMPARE(settings::Read(QStringLiteral("LastFolderDot"), {}), root);
    }

    void cancelledDotsChangesNothing() {
        form_->Text1->setText(QStringLiteral("typed"));
        form_->PushButton3->click();
        QCOMPARE(platform_->folderRequests.size(), std::size_t{1});
        QCOMPARE(form_->Text1->text(), QStringLiteral("typed"));
        QCOMPARE(settings::Read(QStringLiteral("LastFolderDot"), QStringLiteral("absent")),
                 QStringLiteral("absent"));
    }

    void typedTextIsStoredOnEveryChange() {
        form_->Text1->clear();
        QStringList stored;
        connect(form_->Text1, &QLineEdit::textChanged, this,
                [&] { stored.append(settings::Read(QStringLiteral("Text1"), {})); });
        QTest::keyClicks(form_->Text1, QStringLiteral("/v"));
        QCOMPARE(stored, (QStringList{QStringLiteral("/"), QStringLiteral("/v")}));
    }
};

QTEST_MAIN(JoinWindowTest)
#include "tst_join_window.moc"
