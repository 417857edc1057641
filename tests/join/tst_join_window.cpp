// "Start Joining" and "..." on the window, with merge scripts written by the tests, and a joiner
// played by this test program: the run's order of work, its messages and progress, what it leaves
// behind, its guards, the questions it asks, and how it ends when a file it needs never arrives.
#include "app/form1.h"
#include "fsutil/path.h"
#include "os/program_run.h"
#include "os/shell_execute.h"
#include "shell/application_title.h"
#include "shell/settings.h"
#include "tests/support/file_contents.h"
#include "tests/support/merge_scripts.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/settings_store.h"
#include "tests/support/under_wine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

using namespace tl;
using test::kConcatenatingScript;
using test::kSlowScript;
using test::ReadFile;
using test::ScriptedPlatform;
using test::WriteFile;

namespace {

// More merge scripts (tests/support/merge_scripts.h has the common ones), in the language of this
// system's shell.
#if defined(Q_OS_WIN)
const QByteArray kFailingScript = "@echo bad input: not an FLV file>&2\r\n"
                                  "@exit /b 3\r\n";
const QByteArray kFailsQuietly = "@exit /b 1\r\n";
const QByteArray kFailsOnC = "@find \"C\" 2.flv >nul\r\n"
                             "@if not errorlevel 1 exit /b 4\r\n";
// The joiner's lines, passed on as Merge.bat passes them: damage in the new input, and in the
// running result while it holds row 1.
const QByteArray kWarns =
    "@>&2 echo @tessellink-join/1 {\"event\":\"warning\",\"problem\":{\"code\":"
    "\"cut-off-tail\",\"input\":1,\"count\":3,\"offset\":9,\"text\":\"'2.flv': tail\"}}\r\n"
    "@find \"A\" 1.flv >nul\r\n"
    "@if not errorlevel 1 >&2 echo @tessellink-join/1 {\"event\":\"warning\",\"problem\":"
    "{\"code\":\"damaged-bytes\",\"input\":0,\"count\":7,\"offset\":10,\"text\":\"'merge.flv'"
    ": damage\"}}\r\n";
// The same, as a script that does not speak for programs says it.
const QByteArray kWarnsInPlainWords = "@>&2 echo tail of 2.flv dropped\r\n"
                                      "@find \"A\" 1.flv >nul\r\n"
                                      "@if not errorlevel 1 >&2 echo damage in 1.flv\r\n";
// The interpreter cannot read part of a file: the test leaves the input's quarters beside the
// script, and the running result grows by one of them each time the window has shown the last.
// (Written out step by step: wine's interpreter loses a redirection inside a bracketed loop.)
QByteArray GrowingScript() {
    QByteArray script;
    for (int step = 1; step <= 4; ++step) {
        const QByteArray n = QByteArray::number(step);
        script += "@type quarter >> 1.flv\r\n"
                  ":wait" +
                  n +
                  "\r\n"
                  "@if exist seen" +
                  n + " goto next" + n +
                  "\r\n"
                  "@ping -n 1 127.0.0.1 >nul\r\n"
                  "@goto wait" +
                  n +
                  "\r\n"
                  ":next" +
                  n + "\r\n";
    }
    return script + "@move 1.flv merge.flv >nul\r\n"
                    "@if not errorlevel 1 type nul > temp.flv\r\n";
}
constexpr int kGrowingSteps = 4;
// Writes its arguments' lines to the error output as they are, then joins.
QByteArray Saying(const QByteArray& lines) {
    QByteArray script;
    for (const QByteArray& line : lines.split('\n'))
        if (!line.isEmpty())
            script += "@>&2 echo " + line + "\r\n";
    return script;
}
#else
const QByteArray kFailingScript = "echo 'bad input: not an FLV file' >&2\nexit 3\n";
const QByteArray kFailsQuietly = "exit 1\n";
const QByteArray kFailsOnC = "grep -q C 2.flv && exit 4\n";
// The joiner's lines, passed on as Merge.sh passes them: damage in the new input, and in the
// running result while it holds row 1.
const QByteArray kWarns =
    "echo '@tessellink-join/1 {\"event\":\"warning\",\"problem\":{\"code\":\"cut-off-tail\","
    "\"input\":1,\"count\":3,\"offset\":9,\"text\":\"2.flv tail\"}}' >&2\n"
    "grep -q A 1.flv && echo '@tessellink-join/1 {\"event\":\"warning\",\"problem\":{\"code\":"
    "\"damaged-bytes\",\"input\":0,\"count\":7,\"offset\":10,\"text\":\"1.flv damage\"}}' >&2\n";
// The same, as a script that does not speak for programs says it.
const QByteArray kWarnsInPlainWords = "echo 'tail of 2.flv dropped' >&2\n"
                                      "grep -q A 1.flv && echo 'damage in 1.flv' >&2\n";
// The running result grows by an eighth of an input of 800 bytes each time the window has shown
// the last eighth.
QByteArray GrowingScript() {
    return "for i in 1 2 3 4 5 6 7 8; do\n"
           "  dd if=2.flv bs=100 skip=$((i - 1)) count=1 2>/dev/null >> 1.flv\n"
           "  while [ ! -e seen$i ]; do sleep 0.01; done\n"
           "done\n"
           "mv 1.flv merge.flv && : > temp.flv\n";
}
constexpr int kGrowingSteps = 8;
// Writes its arguments' lines to the error output as they are, then joins.
QByteArray Saying(const QByteArray& lines) {
    return "cat >&2 <<'END'\n" + lines + "END\n";
}
#endif

const QString kDone = QStringLiteral("Done.");
const QString kReplace = QStringLiteral("joined.flv already exists in this folder. Replace it?");

// What the window shows while a run goes on, seen at every turn of the event loop.
struct Shown {
    int value;
    QString caption;
    bool busy;
    bool operator==(const Shown&) const = default;
};

// Records each new state of the progress bar and the pointer while a run lets the event loop
// turn, up to the run's end, and lets a test act in the middle of a run.
class RunWatcher {
public:
    RunWatcher(Form1& form, std::function<void(const Shown&)> during = {})
        : form_(form), during_(std::move(during)) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
        look();
    }

    QList<Shown> states;

private:
    void look() {
        // The window is idle again once the run has ended; that is no state of the run.
        if (!form_.JoinRunning() && !states.isEmpty())
            return;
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

// The joiner in the application folder is this test program, copied there. Started with
// kFakeJoinerVariable naming a folder, it answers from that folder's files: it writes "out" to its
// standard output and "err" to its error output, a line at a time with a pause before each line
// that reads "pause", and ends with the status in "status"; with a file "crash" it crashes. It
// writes the arguments it got, a line each, and the variable that asks for the joiner's lines,
// to "heard".
const char* const kFakeJoinerVariable = "TST_JOIN_WINDOW_FAKE_JOINER";

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int FakeJoiner(const QString& folder, int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QDir answer(folder);
    QFile heard(answer.filePath(QStringLiteral("heard")));
    if (heard.open(QIODevice::WriteOnly)) {
        for (const QString& argument : QCoreApplication::arguments().mid(1))
            heard.write(argument.toUtf8() + '\n');
        heard.write(qgetenv("TESSELLINK_PROTOCOL") + '\n');
        heard.close();
    }
    const QByteArray out = ReadAll(answer.filePath(QStringLiteral("out")));
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fflush(stdout);
    for (const QByteArray& line : ReadAll(answer.filePath(QStringLiteral("err"))).split('\n')) {
        if (line == "pause") {
            QThread::msleep(300);
            continue;
        }
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    if (answer.exists(QStringLiteral("crash")))
        std::abort();
    return ReadAll(answer.filePath(QStringLiteral("status"))).toInt();
}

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
        WriteFile(path, content);
        return path;
    }

    void list(const QStringList& paths) {
        form_->ListView1->items().clear();
        form_->ListView1->items().add(paths);
    }

    // Presses "Start Joining" and waits, the event loop turning, until the run has ended.
    static void join(Form1& form) {
        form.PushButton2->click();
        QVERIFY2(QTest::qWaitFor([&] { return !form.JoinRunning(); }, 120000),
                 "the run did not end");
    }
    void join() { join(*form_); }

    // The files the run left in the application folder.
    QStringList appEntries() const { return QDir(app_->path()).entryList(QDir::Files, QDir::Name); }

    int scriptRuns() const {
        return static_cast<int>(ReadFile(appFile(QStringLiteral("runs.log"))).count('\n'));
    }

    // Puts this test program into the application folder as its joiner, answering from
    // `answer`'s files (see FakeJoiner).
    QString fakeJoiner(const QTemporaryDir& answer) {
        const QString joiner =
            appFile(QStringLiteral("tessellink-join") + QLatin1String(kProgramSuffix));
        if (!QFile::exists(joiner) && !QFile::copy(QCoreApplication::applicationFilePath(), joiner))
            qWarning() << "cannot copy the stand-in joiner";
        qputenv(kFakeJoinerVariable, QFile::encodeName(answer.path()));
        return joiner;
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
        WriteFile(script(), kConcatenatingScript);
        platform_ = std::make_unique<ScriptedPlatform>();
        form_ = std::make_unique<Form1>(*platform_, QDir::toNativeSeparators(app_->path()));
        SetApplicationTitle();
        form_->Text1->setText(outputFolder() + kPathSeparator);
    }

    void cleanup() {
        form_.reset();
        platform_.reset();
        qunsetenv(kFakeJoinerVariable);
    }

    void joinsInListOrderIntoTheOutputFolder() {
        const QStringList rows = {input(QStringLiteral("p.flv"), "P1"),
                                  input(QStringLiteral("Q ü space.flv"), "Q22"),
                                  input(QStringLiteral("r.flv"), "R333")};
        list(rows);
        // A typed folder without a trailing separator serves as well.
        form_->Text1->setText(outputFolder());
        RunWatcher watcher(*form_);
        join();

        QCOMPARE(platform_->messageTexts(), QStringList{kDone});
        QCOMPARE(platform_->messages.front().caption, ApplicationTitle());
        QCOMPARE(platform_->messages.front().style, MessageStyle::Ok);
        QCOMPARE(ReadFile(joined()), QByteArray("P1Q22R333"));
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

        // A second run starts afresh and, once the user agrees, replaces the joined file of the
        // first.
        list({rows[2], rows[0]});
        platform_->messageAnswers = {MessageAnswer::Yes};
        join();
        QCOMPARE(platform_->messageTexts(), (QStringList{kDone, kReplace, kDone}));
        QCOMPARE(ReadFile(joined()), QByteArray("R333P1"));
        QCOMPARE(scriptRuns(), 3);
    }

    // A joined.flv of an earlier run is replaced only when the user says so; No changes nothing,
    // and with no joined.flv there is nothing to ask. The question comes after every check that
    // refuses a run, so it is never asked in vain.
    void anEarlierResultIsReplacedOnlyWhenTheUserSaysSo_data() {
        QTest::addColumn<QString>("before"); // what the output folder holds; empty: nothing
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << "earlier" << true;
        QTest::newRow("No") << "earlier" << false;
        QTest::newRow("no joined.flv") << "" << false;
    }
    void anEarlierResultIsReplacedOnlyWhenTheUserSaysSo() {
        QFETCH(QString, before);
        QFETCH(bool, yes);
        list({input(QStringLiteral("a.flv"), "A"), input(QStringLiteral("b.flv"), "B")});
        if (!before.isEmpty())
            WriteFile(joined(), before.toUtf8());
        const QStringList appBefore = appEntries();
        platform_->messageAnswers = {yes ? MessageAnswer::Yes : MessageAnswer::No};
        std::optional<Shown> behind;
        platform_->onMessage = [&](const ScriptedPlatform::Message&) {
            behind = Shown{form_->ProgressBar1->value(), form_->ProgressBar1->caption(),
                           form_->mousePointer().busy()};
        };
        join();

        if (before.isEmpty()) {
            QCOMPARE(platform_->messageTexts(), QStringList{kDone});
            QCOMPARE(ReadFile(joined()), QByteArray("AB"));
            return;
        }
        QCOMPARE(platform_->messages.front().text, kReplace);
        QCOMPARE(platform_->messages.front().style, MessageStyle::YesNo);
        QCOMPARE(platform_->messages.front().caption, ApplicationTitle());
        if (yes) {
            QCOMPARE(platform_->messageTexts(), (QStringList{kReplace, kDone}));
            QCOMPARE(ReadFile(joined()), QByteArray("AB"));
            return;
        }
        // Nothing was copied, joined or shown as under way.
        QCOMPARE(platform_->messageTexts(), QStringList{kReplace});
        QCOMPARE(ReadFile(joined()), before.toUtf8());
        QCOMPARE(QDir(output_->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("joined.flv")});
        QCOMPARE(appEntries(), appBefore);
        QCOMPARE(scriptRuns(), 0);
        verifyIdle();
    }

    // The run's checks come first: a list refused for another reason asks nothing.
    void aRefusedRunAsksNothing() {
        WriteFile(joined(), "earlier");
        list({input(QStringLiteral("a.flv"), "A")});
        join();
        QCOMPARE(platform_->messageTexts(),
                 QStringList{QStringLiteral("Must be more than 1 files.")});
    }

    // With the joiner beside the program its check runs before anything is copied. Only an
    // answer that names a row it cannot join stops the run; any other answer leaves the run as
    // it is without the joiner. Rows the check got through show its details in their tooltips.
    void checkRunsBeforeAnythingIsCopied_data() {
        QTest::addColumn<bool>("crashes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QString>("refusal"); // empty: the run ends in "Done."
        QTest::addColumn<QStringList>("details");
        // Row 2's name lies outside every narrow code page: it reaches the joiner and comes back
        // in its answer unchanged.
        const QByteArray file = R"({"path":"p","video":"A","audio":null,"durationMs":1,"text":)";
        const QByteArray all = "{\"version\":1,\"inputs\":[" + file + "\"video A\"}," + file +
                               "\"video B 日本\"}," + file + "\"video C\"}],\"refusal\":null}\n";
        QTest::newRow("all rows can be joined")
            << false << 0 << all << QString() << QStringList{"video A", "video B 日本", "video C"};
        QTest::newRow("row 2 refused")
            << false << 1
            << "{\"version\":1,\"inputs\":[" + file +
                   "\"video A\"}],\"refusal\":{\"code\":\"codec-differs\",\"input\":1,"
                   "\"codecs\":[{\"stream\":\"video\",\"before\":\"X\",\"beforeInput\":0,"
                   "\"now\":\"Y\"}],\"text\":\"cannot join '%1' and '%2'; use --force\"}}"
            << QStringLiteral("Cannot join row 2, \"%2\".\r\rCannot join \"p.flv\" and \"q ü "
                              "日本.flv\": the video codec differs (X in \"p.flv\", Y in \"q ü "
                              "日本.flv\").\r\rNothing was copied.")
            << QStringList{"video A", "", ""};
        QTest::newRow("row 1 refused")
            << false << 1
            << QByteArray(R"({"version":1,"inputs":[],"refusal":{"code":"not-flv","input":0,)"
                          R"("text":"'%1' is not an FLV file"}})")
            << QStringLiteral("Cannot join row 1, \"%1\".\r\r\"p.flv\" is not an FLV "
                              "file.\r\rNothing was copied.")
            << QStringList{"", "", ""};
        QTest::newRow("a joiner without the check")
            << false << 2 << QByteArray() << QString() << QStringList{"", "", ""};
        QTest::newRow("an answer in lines, as an older joiner gives")
            << false << 0 << QByteArray("'p': video A\n'q': video B\n'r': video C\n") << QString()
            << QStringList{"", "", ""};
        QTest::newRow("the check did not end")
            << true << 0 << all << QString() << QStringList{"", "", ""};
        QTest::newRow("a refusal without its reason")
            << false << 1
            << "{\"version\":1,\"inputs\":[" + file + "\"video A\"}],\"refusal\":null}" << QString()
            << QStringList{"", "", ""};
        QTest::newRow("a refusal of a row not listed")
            << false << 1
            << QByteArray(R"({"version":1,"inputs":[],"refusal":{"code":"not-flv","input":3,)"
                          R"("text":"'x' is not an FLV file"}})")
            << QString() << QStringList{"", "", ""};
        QTest::newRow("a row missing")
            << false << 0
            << "{\"version\":1,\"inputs\":[" + file + "\"video A\"}],\"refusal\":null}" << QString()
            << QStringList{"", "", ""};
    }
    void checkRunsBeforeAnythingIsCopied() {
        QFETCH(bool, crashes);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QString, refusal);
        QFETCH(QStringList, details);
        QTemporaryDir answer;
        fakeJoiner(answer);
        const QStringList rows = {input(QStringLiteral("p.flv"), "P1"),
                                  input(QStringLiteral("q ü 日本.flv"), "Q22"),
                                  input(QStringLiteral("r.flv"), "R333")};
        list(rows);
        const QStringList before = appEntries();
        // %1 and %2 stand for the paths of rows 1 and 2; in the answer they are JSON strings,
        // whose backslashes are escaped.
        const auto withRows = [&](QString text, bool json) {
            const auto path = [json](QString row) {
                return json ? row.replace(QLatin1Char('\\'), QLatin1String("\\\\")) : row;
            };
            return text.replace("%1", path(rows[0])).replace("%2", path(rows[1]));
        };
        WriteFile(answer.filePath(QStringLiteral("out")),
                  withRows(QString::fromUtf8(out), true).toUtf8());
        WriteFile(answer.filePath(QStringLiteral("status")), QByteArray::number(status));
        if (crashes)
            WriteFile(answer.filePath(QStringLiteral("crash")), {});
        refusal = withRows(refusal, false);
        join();

        // It was asked in its own words, for its lines.
        const QStringList heard =
            QString::fromUtf8(ReadFile(answer.filePath(QStringLiteral("heard")))).split('\n');
        QCOMPARE(heard, (QStringList{"--check", "--json"} + rows + QStringList{"1", ""}));
        if (refusal.isEmpty()) {
            QCOMPARE(platform_->messageTexts(), QStringList{kDone});
            QCOMPARE(ReadFile(joined()), QByteArray("P1Q22R333"));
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

    // The bar moves while the joiner reads the files, from what it says of its progress, under
    // the hourglass; the passes take up from there.
    void theBarMovesDuringTheCheck() {
        QTemporaryDir answer;
        fakeJoiner(answer);
        const QByteArray file =
            R"({"path":"p","video":"A","audio":null,"durationMs":1,"text":"v"})";
        WriteFile(answer.filePath(QStringLiteral("out")),
                  "{\"version\":1,\"inputs\":[" + file + "," + file + "],\"refusal\":null}");
        WriteFile(answer.filePath(QStringLiteral("err")),
                  "@tessellink-join/1 {\"event\":\"progress\",\"done\":0,\"total\":2000}\n"
                  "pause\n"
                  "@tessellink-join/1 {\"event\":\"progress\",\"done\":1000,\"total\":2000}\n"
                  "pause\n"
                  "@tessellink-join/1 {\"event\":\"progress\",\"done\":2000,\"total\":2000}\n");
        // 200 bytes read by the check, then 1000 copied, 1000 copied and 1000 merged: 3200.
        list({input(QStringLiteral("a.flv"), QByteArray(1000, 'a')),
              input(QStringLiteral("b.flv"), QByteArray(1000, 'b'))});
        RunWatcher watcher(*form_);
        join();
        QCOMPARE(platform_->messageTexts(), QStringList{kDone});
        verifyProgress(watcher.states, {{0, QStringLiteral("Progress Bar"), true},
                                        {3, QStringLiteral("Progress Bar"), true},
                                        {6, QStringLiteral("Processing: a.flv"), false},
                                        {38, QStringLiteral("Processing: b.flv"), true}});
    }

    void sameFileTwiceIsJoinedWithItself() {
        const QString p = input(QStringLiteral("p.flv"), "P1");
        list({p, p});
        join();
        QCOMPARE(platform_->messageTexts(), QStringList{kDone});
        QCOMPARE(ReadFile(joined()), QByteArray("P1P1"));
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
        join();
        QCOMPARE(pressed, 1);
        QCOMPARE(platform_->messageTexts(), QStringList{kDone});
        QCOMPARE(scriptRuns(), 2);
        QCOMPARE(ReadFile(joined()), QByteArray("ABC"));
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
        join();
        QCOMPARE(platform_->messageTexts(), QStringList{kDone});
        QCOMPARE(ReadFile(joined()), QByteArray("AB"));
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
        join();
        join();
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
        WriteFile(appFile(QStringLiteral("temp.flv")), "earlier");
        join();
        QCOMPARE(
            platform_->messageTexts(),
            QStringList{QStringLiteral("Folder does not exist. Please select another folder.")});
        QCOMPARE(ReadFile(appFile(QStringLiteral("temp.flv"))), QByteArray("earlier"));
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
        WriteFile(joined(), "old");
        std::function<void()> repair;
        if (fault == u"first input missing" || fault == u"later input missing") {
            const QString& gone = fault.startsWith(u"first") ? rows[0] : rows[1];
            QVERIFY(QFile::rename(gone, gone + QLatin1String(".away")));
            // Working files left by an abandoned run must not stand in for the missing copy.
            WriteFile(appFile(QStringLiteral("1.flv")), "stale");
            WriteFile(appFile(QStringLiteral("2.flv")), "stale");
            repair = [gone] { QFile::rename(gone + QLatin1String(".away"), gone); };
        } else if (fault == u"script fails") {
            WriteFile(script(), kFailingScript);
            repair = [this] { WriteFile(script(), kConcatenatingScript); };
        } else if (fault == u"script fails in the last pass") {
            WriteFile(script(), kFailsOnC + kConcatenatingScript);
            repair = [this] { WriteFile(script(), kConcatenatingScript); };
        } else if (fault == u"script missing") {
            QVERIFY(QFile::remove(script()));
            repair = [this] { WriteFile(script(), kConcatenatingScript); };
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
        // The earlier joined.flv may be replaced.
        platform_->messageAnswers = {MessageAnswer::Yes};
        join();
        QStringList said = platform_->messageTexts();
        QCOMPARE(said.removeAll(kReplace), fault == u"output blocked" ? 0 : 1);
        QCOMPARE(said.size(), 1);
        const QString message = said.front();
        for (const QString& part : expected)
            QVERIFY2(message.contains(part), qPrintable(message));
        QVERIFY(message.endsWith(QLatin1String("Joining was stopped.")));
        QVERIFY(behind == (Shown{0, QStringLiteral("Progress Bar"), false}));
        platform_->onMessage = {};
        if (fault == u"script fails") {
            // The script's own words stay at hand.
            QCOMPARE(platform_->messages.back().details,
                     rows[1] + QLatin1String(":\nThe merge script \"") +
                         QDir::toNativeSeparators(script()) +
                         QLatin1String("\" ended with exit status 3:\nbad input: not an FLV file"));
        }
        if (fault != u"output blocked")
            QCOMPARE(ReadFile(joined()), QByteArray("old"));
        // The working copies went with the run; only the script's own files stay.
        for (const char* name : {"1.flv", "2.flv", "merge.flv"})
            QVERIFY2(!QFile::exists(appFile(QLatin1String(name))), name);
        verifyIdle();

        repair();
        platform_->messageAnswers = {MessageAnswer::Yes};
        join();
        QCOMPARE(platform_->messageTexts().back(), kDone);
        QCOMPARE(ReadFile(joined()), QByteArray("ABC"));
    }

    // The joiner's reason is what the message gives, however much was said before it: from its
    // line for programs, or from a foreign script's last line. Its file is named as the list
    // names it.
    void theReasonIsTheOneGivenLast_data() {
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<QString>("reason");
        QByteArray damage;
        for (int i = 0; i < 6; ++i)
            damage += "@tessellink-join/1 {\"event\":\"warning\",\"problem\":{\"code\":"
                      "\"damaged-bytes\",\"input\":1,\"count\":5,\"offset\":" +
                      QByteArray::number(100 * i) +
                      ",\"text\":\"t\"}}\n"
                      "tessellink-join: warning: damage\n";
        QTest::newRow("the joiner, after six warnings")
            << damage +
                   "@tessellink-join/1 {\"event\":\"error\",\"problem\":{\"code\":"
                   "\"codec-differs\",\"input\":1,\"codecs\":[{\"stream\":\"video\",\"before\":"
                   "\"H.264 (avc1)\",\"beforeInput\":0,\"now\":\"On2 VP6\"}],\"text\":\"t\"}}\n"
                   "tessellink-join: cannot join '1.flv' and '2.flv'; use --force\n"
            << QStringLiteral("Cannot join the file before it and \"b.flv\": the video codec "
                              "differs (H.264 (avc1) in the file before it, On2 VP6 in "
                              "\"b.flv\").");
        QByteArray plain;
        for (int i = 0; i < 30; ++i)
            plain += "line " + QByteArray::number(i) + "\n";
        QTest::newRow("a foreign script, after thirty lines") << plain + "the reason\n"
                                                              << QStringLiteral("The reason.");
    }
    void theReasonIsTheOneGivenLast() {
        QFETCH(QByteArray, said);
        QFETCH(QString, reason);
        WriteFile(script(), Saying(said) + kFailsQuietly);
        const QStringList rows = {input(QStringLiteral("a.flv"), "A"),
                                  input(QStringLiteral("b.flv"), "B")};
        list(rows);
        join();
        QCOMPARE(platform_->messageTexts(),
                 QStringList{QLatin1String("Could not join \"") + rows[1] +
                             QLatin1String("\".\r\r") + reason +
                             QLatin1String("\r\rJoining was stopped.")});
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
        WriteFile(joined(), "precious");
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
        WriteFile(appFile(QStringLiteral("temp.flv")), "earlier");
        const QStringList before = appEntries();

        join();
        QCOMPARE(platform_->messageTexts(),
                 QStringList{QLatin1String("The joined file would replace \"") + listed +
                             QLatin1String("\", which is one of the files to join. Please select "
                                           "another folder.")});
        QCOMPARE(ReadFile(joined()), QByteArray("precious"));
        QCOMPARE(appEntries(), before);
        QCOMPARE(ReadFile(appFile(QStringLiteral("temp.flv"))), QByteArray("earlier"));
        QCOMPARE(scriptRuns(), 0);
        verifyIdle();

        // Another folder joins the same list.
        QTemporaryDir elsewhere;
        form_->Text1->setText(QDir::toNativeSeparators(elsewhere.path()));
        join();
        QCOMPARE(platform_->messageTexts().back(), kDone);
        QCOMPARE(ReadFile(elsewhere.filePath(QStringLiteral("joined.flv"))),
                 QByteArray("preciousS"));
    }

    // What the joiner said in each pass is kept, every word of it, by the listed file it
    // concerns, behind "Done."; a script that does not speak for programs is kept in its own
    // words under the row of its pass.
    void warningsOfEveryPassAreInTheDetailsOfDone() {
        WriteFile(script(), kWarns + kConcatenatingScript);
        const QStringList rows = {input(QStringLiteral("a.flv"), "A"),
                                  input(QStringLiteral("b.flv"), "B"),
                                  input(QStringLiteral("c.flv"), "C")};
        list(rows);
        join();
        QCOMPARE(platform_->messageTexts(), QStringList{kDone});
        // Row 1's own trouble shows in pass 2, and pass 3's running result holds "A" too.
        const QString tail = QStringLiteral(": the last 3 bytes are not a complete tag (the file "
                                            "is cut off or damaged); dropped");
        const QString damage = QStringLiteral(": 7 damaged bytes at offset 10 skipped");
        QCOMPARE(platform_->messages.front().details,
                 rows[0] + ":\n\"a.flv\"" + damage + "\n\n" + rows[1] + ":\n\"b.flv\"" + tail +
                     "\n\n" + rows[2] + ":\n\"c.flv\"" + tail + "\nThe files before it" + damage);

        WriteFile(script(), kWarnsInPlainWords + kConcatenatingScript);
        platform_->messageAnswers = {MessageAnswer::Yes};
        join();
        QCOMPARE(platform_->messages.back().details,
                 rows[1] + ":\ntail of 2.flv dropped\ndamage in 1.flv\n\n" + rows[2] +
                     ":\ntail of 2.flv dropped\ndamage in 1.flv");
        // A quiet script leaves a plain "Done.".
        WriteFile(script(), kConcatenatingScript);
        platform_->messageAnswers = {MessageAnswer::Yes};
        join();
        QCOMPARE(platform_->messages.back().details, QString());
    }

    // No cap on the joiner's warnings: every one of a pass with far more than a few is there.
    void everyWarningOfAManyIsKept() {
        QByteArray many;
        for (int i = 0; i < 40; ++i)
            many += "@tessellink-join/1 {\"event\":\"warning\",\"problem\":{\"code\":"
                    "\"damaged-bytes\",\"input\":1,\"count\":5,\"offset\":" +
                    QByteArray::number(1000 + i) + ",\"text\":\"t\"}}\n";
        WriteFile(script(), Saying(many) + kConcatenatingScript);
        list({input(QStringLiteral("a.flv"), "A"), input(QStringLiteral("b.flv"), "B")});
        join();
        QCOMPARE(platform_->messageTexts(), QStringList{kDone});
        const QString details = platform_->messages.back().details;
        for (int i = 0; i < 40; ++i)
            QVERIFY2(details.contains(QStringLiteral("\"b.flv\": 5 damaged bytes at offset %1 "
                                                     "skipped")
                                          .arg(1000 + i)),
                     qPrintable(QString::number(i)));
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
        WriteFile(script(), kSlowScript);
        list({input(QStringLiteral("a.flv"), "A"), input(QStringLiteral("b.flv"), "B")});
        WriteFile(joined(), "old");
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        // The earlier joined.flv may be replaced; then the answer to "Stop joining?".
        platform_->messageAnswers = {MessageAnswer::Yes,
                                     yes ? MessageAnswer::Yes : MessageAnswer::No};
        bool asked = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (asked || !QFile::exists(appFile(QStringLiteral("merging"))))
                return;
            asked = true;
            QTimer::singleShot(test::kPauseBegunMs, this, [&] {
                if (how == u"escape")
                    QTest::keyClick(form_->ListView1, Qt::Key_Escape);
                else
                    form_->close();
            });
        });
        poll.start(5);
        QElapsedTimer clock;
        clock.start();
        join();

        QVERIFY(asked);
        QCOMPARE(platform_->messages[1].text, QStringLiteral("Stop joining?"));
        QCOMPARE(platform_->messages[1].style, MessageStyle::YesNo);
        QCOMPARE(platform_->messages[1].caption, ApplicationTitle());
        verifyIdle();
        if (!yes) {
            QCOMPARE(platform_->messageTexts().back(), kDone);
            QCOMPARE(ReadFile(joined()), QByteArray("AB"));
            QCOMPARE(platform_->endProcessCalls, 0);
            return;
        }
        QCOMPARE(platform_->messageTexts().back(), QStringLiteral("Joining was stopped."));
        QCOMPARE(platform_->messages.size(), std::size_t{3});
        QVERIFY2(clock.elapsed() < 2500, "the script was not stopped");
        QCOMPARE(ReadFile(joined()), QByteArray("old"));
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
            QSKIP("wine's CopyFileExW calls no progress routine, so a copy cannot be stopped "
                  "where it stands");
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
        join();

        QVERIFY2(asked, "the window got no turn while the input was copied");
        QCOMPARE(platform_->messageTexts(), (QStringList{QStringLiteral("Stop joining?"),
                                                         QStringLiteral("Joining was stopped.")}));
        verifyIdle();
        QCOMPARE(appEntries(), QStringList{QFileInfo(script()).fileName()});
        QCOMPARE(ReadFile(first), big);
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

    // While a script that does not say how far it has got grows the running result, the bar
    // moves with it under the same caption, never back. The script grows it a step at a time,
    // each once the window has shown the step before.
    void barMovesDuringAMerge() {
        WriteFile(script(), GrowingScript());
#if defined(Q_OS_WIN)
        WriteFile(appFile(QStringLiteral("quarter")), QByteArray(200, 'b'));
#endif
        list({input(QStringLiteral("a.flv"), QByteArray(800, 'a')),
              input(QStringLiteral("b.flv"), QByteArray(800, 'b'))});
        int during = 0;
        RunWatcher watcher(*form_, [&](const Shown& shown) {
            if (shown.caption == u"Processing: b.flv" && shown.value > 67)
                WriteFile(appFile(QStringLiteral("seen%1").arg(++during)), {});
        });
        join();
        QCOMPARE(platform_->messageTexts(), QStringList{kDone});
        QCOMPARE(ReadFile(joined()), QByteArray(800, 'a') + QByteArray(800, 'b'));
        // 800 bytes copied, 800 copied again, then 800 merged: the merge is the last third, and
        // the bar showed each of its steps.
        QCOMPARE(during, kGrowingSteps);
        verifyProgress(watcher.states, {{67, QStringLiteral("Processing: b.flv"), true},
                                        {100, QStringLiteral("Processing: b.flv"), true}});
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
};

// As QTEST_MAIN, with the stand-in joiner's way in first.
int main(int argc, char** argv) {
    if (const QString answer = qEnvironmentVariable(kFakeJoinerVariable); !answer.isEmpty())
        return FakeJoiner(answer, argc, argv);
    QApplication application(argc, argv);
    QTEST_DISABLE_KEYPAD_NAVIGATION
    JoinWindowTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_join_window.moc"
