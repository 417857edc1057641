// Starting a script through the shell and waiting for its end while the event loop turns: exit
// status, error output line by line, working folder, window styles, a stop that ends what the
// script started, and what a failed launch returns.
#include "fsutil/path.h"
#include "join/process_launcher.h"
#include "os/program_run.h"
#include "os/shell_execute.h"
#include "tests/support/without_root_rights.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace tl;

namespace {

// What RunAndWait returns for a launch that failed with error 53.
constexpr int kFileNotFoundResult = -2147221451;

// A script's name: the base with the ending of the scripts this system's shell runs.
QString Script(const char* base) {
    return QLatin1String(base) + QLatin1String(kScriptSuffix);
}

// The scripts, in the language of this system's shell.
#if defined(Q_OS_WIN)
constexpr auto kFailing = "@echo first problem 1>&2\r\n"
                          "@echo. 1>&2\r\n"
                          "@for %%i in (2 3 4 5 6 7) do @echo problem %%i 1>&2\r\n"
                          "@exit /b 3\r\n";
constexpr auto kWhere = "@cd > where.txt\r\n"
                        "@more > input.txt\r\n";
// Ends once the test's own event loop has made go.txt.
constexpr auto kWaitsForGo = ":wait\r\n"
                             "@if not exist go.txt goto wait\r\n";
// One line of 5120 characters, 200 times.
constexpr auto kChatty = "@set x=xxxxxxxxxx\r\n"
                         "@for /l %%i in (1,1,9) do @call set x=%%x%%%%x%%\r\n"
                         "@for /l %%i in (1,1,200) do @echo %x% 1>&2\r\n"
                         "@echo done> done.txt\r\n";
constexpr qsizetype kChattyCharacters = 200 * 5120;
constexpr auto kRan = "@echo ran> ran.txt\r\n";
constexpr auto kSucceeds = "@exit /b 0\r\n";
constexpr auto kEchoesTheVariable = "@>&2 echo %TESSELLINK_TEST_WORD%\r\n";
// Spaces, a quote, the interpreter's operators and letters outside the narrow code pages.
constexpr auto kOddName = "it's & (x) ü Ω";
#else
constexpr auto kFailing = "echo 'first problem' >&2\n"
                          "echo >&2\n"
                          "for i in 2 3 4 5 6 7; do echo \"problem $i\" >&2; done\n"
                          "exit 3\n";
constexpr auto kWhere = "pwd > where.txt\n"
                        "cat > input.txt\n";
constexpr auto kWaitsForGo = "while [ ! -e go.txt ]; do sleep 0.01; done\n";
constexpr auto kChatty = "head -c 1000000 /dev/zero | tr '\\0' 'x' >&2\n"
                         "echo done > done.txt\n";
constexpr qsizetype kChattyCharacters = 1000000;
constexpr auto kRan = "echo ran > ran.txt\n";
constexpr auto kSucceeds = "exit 0\n";
constexpr auto kEchoesTheVariable = "echo \"$TESSELLINK_TEST_WORD\" >&2\n";
constexpr auto kOddName = "it's $(touch injected) `x`; & \"q\" ü";
#endif

} // namespace

class ProcessLauncherTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir folder_;

    QString path(const QString& name) const {
        return QDir::toNativeSeparators(folder_.filePath(name));
    }

    // Writes a script into the test folder and returns its path in double quotes, as the join
    // run passes it.
    QString script(const QString& name, const QByteArray& body) const {
        QFile file(folder_.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file.fileName()));
        file.write(body);
        return QLatin1Char('"') + path(name) + QLatin1Char('"');
    }

    // What a run came to.
    struct Ran {
        int status = 0;
        QStringList lines; // of its error output
    };

    // Starts `file` and waits for its end while the event loop turns; `started` is called once
    // it runs.
    Ran run(const QString& file, const QString& folder = {},
            const std::function<void(RunningProgram&)>& started = {}) {
        int style = kHiddenWindow;
        Launch launch = RunAndWait(file, style, folder.isEmpty() ? path(QString()) : folder);
        Ran ran;
        if (!launch.program) {
            qWarning() << "not started:" << launch.error->description();
            ran.status = launch.status;
            return ran;
        }
        RunningProgram& program = *launch.program;
        bool ended = false;
        // The command interpreter keeps the blank before a redirection.
        connect(&program, &RunningProgram::errorLine, this,
                [&](const QString& line) { ran.lines.append(line.trimmed()); });
        connect(&program, &RunningProgram::ended, this, [&] { ended = true; });
        if (started)
            started(program);
        if (!QTest::qWaitFor([&] { return ended; }, 60000))
            qWarning() << "did not end";
        ran.status = program.exitStatus();
        return ran;
    }

    // The program whose number the script wrote to child.pid has gone, or is dead and waits for
    // the system to collect it.
    void verifyChildGone() {
#if defined(Q_OS_LINUX)
        QFile pidFile(folder_.filePath(QStringLiteral("child.pid")));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const QByteArray child = pidFile.readAll().trimmed();
        QFile stat(QLatin1String("/proc/") + QString::fromLatin1(child) + QLatin1String("/stat"));
        QVERIFY2(!stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z "),
                 "the script's program still runs");
#endif
    }

    // Runs the script and stops it as soon as it has written started.txt.
    Ran runStoppedOnceStarted(const QString& file) {
        QTimer poll;
        return run(file, {}, [&](RunningProgram& program) {
            connect(&poll, &QTimer::timeout, &program, [&] {
                if (QFile::exists(folder_.filePath(QStringLiteral("started.txt"))))
                    program.stop();
            });
            poll.start(10);
        });
    }

private slots:
    void init() {
        QVERIFY(folder_.isValid());
    }

    // Every line, as it comes and without its line end; the first and the last matter most.
    void returnsTheExitStatusAndEveryLineOfTheErrorOutput() {
        const Ran ran = run(script(Script("fail"), kFailing));
        QCOMPARE(ran.status, 3);
        QCOMPARE(ran.lines, (QStringList{"first problem", "", "problem 2", "problem 3", "problem 4",
                                         "problem 5", "problem 6", "problem 7"}));
    }

    void runsInTheWorkingFolderAndReadsNoInput() {
        QTemporaryDir elsewhere;
        const Ran ran = run(script(Script("where"), kWhere), elsewhere.path() + QLatin1Char('/'));
        QCOMPARE(ran.status, 0);
        QFile where(elsewhere.filePath(QStringLiteral("where.txt")));
        QVERIFY(where.open(QIODevice::ReadOnly));
        QCOMPARE(QDir(QString::fromLocal8Bit(where.readAll().trimmed())), QDir(elsewhere.path()));
        QCOMPARE(QFileInfo(elsewhere.filePath(QStringLiteral("input.txt"))).size(), 0);
    }

    // The launch returns while the program runs; its end is heard only once it has ended.
    void theWaitLeavesTheEventLoopToTheWindow() {
        const QString file = script(Script("slow"), kWaitsForGo);
        bool handled = false;
        QTimer::singleShot(300, this, [&] {
            handled = true;
            QFile go(folder_.filePath(QStringLiteral("go.txt")));
            QVERIFY(go.open(QIODevice::WriteOnly));
        });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(run(file).status, 0);
        QVERIFY(handled);
        QVERIFY(clock.elapsed() >= 300);
    }

    // A program that writes far more than a pipe holds must not stall waiting for a reader.
    void chattyProgramDoesNotStall() {
        const Ran ran = run(script(Script("chatty"), kChatty));
        QCOMPARE(ran.status, 0);
        QCOMPARE(ran.lines.join(QString()).size(), kChattyCharacters);
        QVERIFY(QFile::exists(folder_.filePath(QStringLiteral("done.txt"))));
    }

    void killedProgramGivesMinusOne() {
#if defined(Q_OS_WIN)
        QSKIP("a batch script cannot kill the interpreter that runs it");
#endif
        QCOMPARE(run(script(Script("killed"), "kill -9 $$\n")).status, -1);
    }

    // Cancel: the program the script started is asked to end and cleans up before the script
    // itself ends, so once the end is heard nothing of the tree is left running.
    void stopEndsTheScriptAfterWhatItStartedHasCleanedUp() {
#if defined(Q_OS_WIN)
        QSKIP("the program asked to end is a shell script that catches SIGTERM; Windows has no "
              "signal to ask with");
#endif
        const QString file =
            script(QStringLiteral("joiner.sh"),
                   "python3 -c \"import signal, sys, time\n"
                   "def stop(*_):\n"
                   "    signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                   "    time.sleep(0.3)\n"
                   "    open('cleaned.txt', 'w').close()\n"
                   "    sys.exit(5)\n"
                   "signal.signal(signal.SIGTERM, stop)\n"
                   "open('started.txt', 'w').close()\n"
                   "time.sleep(30)\" || { echo \"joiner ended: $?\" >&2; exit 1; }\n"
                   "echo 'not reached' >&2\n");
        QElapsedTimer clock;
        clock.start();
        const Ran ran = runStoppedOnceStarted(file);
        QCOMPARE(ran.status, 1);
        QCOMPARE(ran.lines, QStringList{QStringLiteral("joiner ended: 5")});
        QVERIFY(QFile::exists(folder_.filePath(QStringLiteral("cleaned.txt"))));
        QVERIFY2(clock.elapsed() < 5000, "the grace time ran out");
    }

    // A program that does not answer the request is ended by force after the grace time, and
    // the end is heard only once it has gone.
    void stopForcesAProgramThatKeepsRunning() {
#if defined(Q_OS_WIN)
        QSKIP("the stubborn program is a shell script with a background job");
#endif
        const QString file = script(QStringLiteral("stubborn.sh"),
                                    "sleep 30 &\necho $! > child.pid\nwait\nexit 0\n");
        QElapsedTimer clock;
        clock.start();
        const Ran ran = run(file, {}, [&](RunningProgram& program) {
            QTimer::singleShot(200, &program, [&program] { program.stop(); });
        });
        QCOMPARE(ran.status, -1);
        QVERIFY(clock.elapsed() < 15000);
        verifyChildGone();
    }

    // A program the script leaves behind holds the working files as long as it runs: the end is
    // heard once it has gone too, ended as a stop ends it.
    void aProgramLeftRunningIsEndedWithTheScript() {
#if defined(Q_OS_WIN)
        const QString file = script(QStringLiteral("leaves.bat"),
                                    "@start /b cmd /d /c \"ping -n 30 127.0.0.1 > nul & echo "
                                    "late> late.txt\"\r\n"
                                    "@exit /b 0\r\n");
#else
        const QString file =
            script(QStringLiteral("leaves.sh"), "sleep 30 &\necho $! > child.pid\nexit 0\n");
#endif
        QElapsedTimer clock;
        clock.start();
        const Ran ran = run(file);
        QCOMPARE(ran.status, 0);
        QVERIFY(clock.elapsed() < 15000);
#if defined(Q_OS_WIN)
        QTest::qWait(1000);
        QVERIFY(!QFile::exists(folder_.filePath(QStringLiteral("late.txt"))));
#else
        verifyChildGone();
#endif
    }

    // What a script started is ended with it, also a program whose parent has already gone:
    // here a second interpreter that would write its file well after the stop.
    void stopEndsEveryProgramTheScriptStarted() {
#if !defined(Q_OS_WIN)
        QSKIP("a POSIX script's programs are its process group, which "
              "stopForcesAProgramThatKeepsRunning checks");
#endif
        const QString file =
            script(QStringLiteral("tree.bat"),
                   "@echo off\r\n"
                   "echo started> started.txt\r\n"
                   "cmd /d /c \"ping -n 4 127.0.0.1 > nul & echo late> late.txt\"\r\n");
        const Ran ran = runStoppedOnceStarted(file);
        QTest::qWait(5000); // past the inner interpreter's own end
        QVERIFY(!QFile::exists(folder_.filePath(QStringLiteral("late.txt"))));
    }

    // The name reaches the interpreter as one argument: nothing in it is read by a shell.
    void oddCharactersInTheScriptPathAreTakenLiterally() {
        const QString name = QString::fromUtf8(kOddName) + QLatin1String(kScriptSuffix);
        const QString file = script(name, kRan);
        QCOMPARE(run(file).status, 0);
        QVERIFY(QFile::exists(folder_.filePath(QStringLiteral("ran.txt"))));
        QVERIFY(!QFile::exists(folder_.filePath(QStringLiteral("injected"))));
        // Without the quotes the file is found all the same.
        QCOMPARE(run(path(name)).status, 0);
    }

    // The merge script runs in its own folder, the application folder, whose path may hold what
    // the command interpreter would expand ("%USERNAME%") and names outside the code page.
    void percentSignsInTheScriptsFolderAreTakenLiterally() {
        const QString folder = path(QStringLiteral("100%USERNAME%50% 日本"));
        QVERIFY(QDir().mkpath(folder));
        const QString name = Script("Merge");
        script(QStringLiteral("100%USERNAME%50% 日本/") + name, kRan);
        const QString file = QLatin1Char('"') + folder + kPathSeparator + name + QLatin1Char('"');
        QCOMPARE(run(file, folder).status, 0);
        QVERIFY(QFile::exists(folder + kPathSeparator + QStringLiteral("ran.txt")));
    }

    // The joiner's lines for programs reach the window through the script: it passes on the
    // window's environment and its error output.
    void theScriptPassesOnTheEnvironmentAndTheErrorOutput() {
        QProcessEnvironment variables;
        variables.insert(QStringLiteral("TESSELLINK_TEST_WORD"), QStringLiteral("heard"));
        int style = kHiddenWindow;
        Launch launch = RunAndWait(script(Script("echo"), kEchoesTheVariable), style,
                                   path(QString()), variables);
        QVERIFY(launch.program);
        QStringList lines;
        connect(launch.program.get(), &RunningProgram::errorLine, this,
                [&](const QString& line) { lines.append(line); });
        QSignalSpy ended(launch.program.get(), &RunningProgram::ended);
        QVERIFY(ended.wait(60000));
        QCOMPARE(lines.join(u'|').trimmed(), QStringLiteral("heard"));
    }

    void windowStyleOutOfRangeBecomesSix_data() {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("kept");
        QTest::newRow("7") << 7 << 6;
        QTest::newRow("-1") << -1 << 6;
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("6") << 6 << 6;
    }
    void windowStyleOutOfRangeBecomesSix() {
        QFETCH(int, asked);
        QFETCH(int, kept);
        const QString file = script(Script("ok"), kSucceeds);
        int style = asked;
        Launch launch = RunAndWait(file, style, path(QString()));
        QVERIFY(launch.program);
        QCOMPARE(style, kept);
        QSignalSpy ended(launch.program.get(), &RunningProgram::ended);
        QVERIFY(ended.wait(60000));
        QCOMPARE(launch.program->exitStatus(), 0);
    }

    void launchWindowStyle_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("used");
        QTest::newRow("as asked") << "Merge.sh" << 3 << ""
                                  << "/app/" << 3;
        QTest::newRow("exe hidden") << "tool.EXE" << 3 << ""
                                    << "/app/" << 0;
        QTest::newRow("exe in lower case") << "\"tool.exe\"" << 1 << "-x"
                                           << "" << 0;
        QTest::newRow("exe anywhere") << "my.exec.d/run.sh" << 5 << ""
                                      << "/app/" << 0;
        QTest::newRow("bare call normal") << "Merge.sh" << 0 << ""
                                          << "" << 1;
        QTest::newRow("bare exe normal") << "tool.exe" << 0 << ""
                                         << "" << 1;
    }
    void launchWindowStyle() {
        QFETCH(QString, file);
        QFETCH(int, asked);
        QFETCH(QString, parameters);
        QFETCH(QString, folder);
        QFETCH(int, used);
        QCOMPARE(LaunchWindowStyle(file, asked, parameters, folder), used);
    }

    void failedLaunchReturnsItsError_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("workingFolder");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("status");
        QTest::newRow("missing file")
            << Script("missing") << "" << 53 << "File not found" << kFileNotFoundResult;
        QTest::newRow("missing folder of the file")
            << Script("nowhere/Merge") << "" << 76 << "Path not found" << -2147221428;
        QTest::newRow("missing working folder")
            << Script("present") << "nowhere/" << 76 << "Path not found" << -2147221428;
        QTest::newRow("file of no known kind")
            << "notes.txt"
            << "" << -2147220425 << "No application is associated with this file type." << INT_MIN;
        QTest::newRow("program that cannot run")
            << QLatin1String("broken") + QLatin1String(kProgramSuffix) << "" << -2147220445
            << "The executable file is invalid or corrupt" << INT_MIN;
        QTest::newRow("script we may not read")
            << Script("secret") << "" << 75 << "Path/file access error" << -2147221429;
    }
    void failedLaunchReturnsItsError() {
        QFETCH(QString, name);
        QFETCH(QString, workingFolder);
        QFETCH(int, number);
        QFETCH(QString, description);
        QFETCH(int, status);
        script(Script("present"), kSucceeds);
        script(QStringLiteral("notes.txt"), "text\n");
#if defined(Q_OS_WIN)
        if (name == Script("secret"))
            QSKIP("a file that may not be read needs access rules, which wine does not enforce");
#endif
        const QString broken = QLatin1String("broken") + QLatin1String(kProgramSuffix);
        script(broken, "\x7f"
                       "ELF, but no program\n");
        QVERIFY(QFile::setPermissions(folder_.filePath(broken), QFile::ReadOwner | QFile::ExeOwner |
                                                                    QFile::ReadOther |
                                                                    QFile::ExeOther));
        script(Script("secret"), kSucceeds);
        QVERIFY(QFile::setPermissions(folder_.filePath(Script("secret")),
                                      QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner | QFile::ReadOther |
                                                          QFile::ExeOther));
        int style = kHiddenWindow;
        const QString folder = workingFolder.isEmpty() ? path(QString()) : path(workingFolder);
        Launch result;
        {
            // Root may read any file, so the launch runs as an ordinary user.
            test::WithoutRootRights nobody;
            result = RunAndWait(path(name), style, folder);
        }
        QVERIFY(!result.program);
        QCOMPARE(result.status, status);
        QVERIFY(result.error);
        QCOMPARE(result.error->number(), number);
        QCOMPARE(result.error->description(), description);
        // Only a file that passed every check and still did not start has the system's words,
        // naming the program that was tried.
        const bool systemRefused = number == -2147220445;
        QCOMPARE(result.error->reason().isEmpty(), !systemRefused);
        if (systemRefused)
            QVERIFY2(result.error->reason().contains(QLatin1String("broken")),
                     qPrintable(result.error->reason()));
        QVERIFY(result.error->source().endsWith(QLatin1String(".GShell")));
        QCOMPARE(result.error->source(), QStringLiteral("tst_process_launcher.GShell"));
    }

    void shellExecuteFileRaisesTheFailure() {
        try {
            ShellExecuteFile(path(Script("missing")), kHiddenWindow, QString(), path(QString()));
            QFAIL("a missing file was started");
        } catch (const ShellError& error) {
            QCOMPARE(error.number(), 53);
            QCOMPARE(error.description(), QStringLiteral("File not found"));
        }
    }
};

QTEST_GUILESS_MAIN(ProcessLauncherTest)
#include "tst_process_launcher.moc"
