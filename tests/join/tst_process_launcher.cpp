// Starting a script through the shell and waiting for it: exit status, error output, working
// folder, window styles and what a failed launch returns.
#include "fsutil/path.h"
#include "join/process_launcher.h"
#include "os/program_run.h"
#include "os/shell_execute.h"
#include "tests/support/without_root_rights.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
constexpr auto kRan = "@echo ran> ran.txt\r\n";
constexpr auto kSucceeds = "@exit /b 0\r\n";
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
constexpr auto kRan = "echo ran > ran.txt\n";
constexpr auto kSucceeds = "exit 0\n";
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

    RunResult run(const QString& file, int style = kHiddenWindow) {
        return RunAndWait(file, style, path(QString()));
    }

    // Runs the script and asks it to stop as soon as it has written started.txt.
    RunResult runStoppedOnceStarted(const QString& file) {
        StopSignal stop;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (QFile::exists(folder_.filePath(QStringLiteral("started.txt"))))
                stop.request();
        });
        poll.start(10);
        int style = kHiddenWindow;
        return RunAndWait(file, style, path(QString()), &stop);
    }

private slots:
    void init() { QVERIFY(folder_.isValid()); }

    void returnsTheExitStatusAndTheStartOfTheErrorOutput() {
        const QString file = script(Script("fail"), kFailing);
        const RunResult result = run(file);
        QCOMPARE(result.status, 3);
        QVERIFY(!result.launchError);
        QCOMPARE(result.errorOutput, QStringLiteral("first problem\nproblem 2\nproblem 3\n"
                                                    "problem 4\nproblem 5"));
    }

    void runsInTheWorkingFolderAndReadsNoInput() {
        QTemporaryDir elsewhere;
        const QString file = script(Script("where"), kWhere);
        int style = kHiddenWindow;
        const RunResult result = RunAndWait(file, style, elsewhere.path() + QLatin1Char('/'));
        QCOMPARE(result.status, 0);
        QFile where(elsewhere.filePath(QStringLiteral("where.txt")));
        QVERIFY(where.open(QIODevice::ReadOnly));
        QCOMPARE(QDir(QString::fromLocal8Bit(where.readAll().trimmed())), QDir(elsewhere.path()));
        QCOMPARE(QFileInfo(elsewhere.filePath(QStringLiteral("input.txt"))).size(), 0);
    }

    void windowKeepsRunningWhileWaiting() {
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
        const QString file = script(Script("chatty"), kChatty);
        const RunResult result = run(file);
        QCOMPARE(result.status, 0);
        QCOMPARE(result.errorOutput.size(), 4096);
        QVERIFY(QFile::exists(folder_.filePath(QStringLiteral("done.txt"))));
    }

    void killedProgramGivesMinusOne() {
#if defined(Q_OS_WIN)
        QSKIP("a batch script cannot kill the interpreter that runs it");
#endif
        const QString file = script(Script("killed"), "kill -9 $$\n");
        QCOMPARE(run(file).status, -1);
    }

    // Cancel: the program the script started is asked to end and cleans up before the script
    // itself ends, so once RunAndWait returns nothing of the tree is left running.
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
        const RunResult result = runStoppedOnceStarted(file);
        QVERIFY(result.stopped);
        QCOMPARE(result.status, 1);
        QCOMPARE(result.errorOutput, QStringLiteral("joiner ended: 5"));
        QVERIFY(QFile::exists(folder_.filePath(QStringLiteral("cleaned.txt"))));
        QVERIFY2(clock.elapsed() < 5000, "the grace time ran out");
    }

    // A program that does not answer the request is ended by force after the grace time.
    void stopForcesAProgramThatKeepsRunning() {
#if defined(Q_OS_WIN)
        QSKIP("the stubborn program is a shell script with a background job");
#endif
        const QString file = script(QStringLiteral("stubborn.sh"),
                                    "sleep 30 &\necho $! > child.pid\nwait\nexit 0\n");
        StopSignal stop;
        QTimer::singleShot(200, this, [&] { stop.request(); });
        QElapsedTimer clock;
        clock.start();
        int style = kHiddenWindow;
        const RunResult result = RunAndWait(file, style, path(QString()), &stop);
        QVERIFY(result.stopped);
        QCOMPARE(result.status, -1);
        QVERIFY(clock.elapsed() < 15000);
#if defined(Q_OS_LINUX)
        QFile pidFile(folder_.filePath(QStringLiteral("child.pid")));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const QByteArray child = pidFile.readAll().trimmed();
        // Gone, or dead and waiting for a parent to collect it.
        QTRY_VERIFY([&] {
            QFile stat(QLatin1String("/proc/") + QString::fromLatin1(child) +
                       QLatin1String("/stat"));
            return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
        }());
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
        const RunResult result = runStoppedOnceStarted(file);
        QVERIFY(result.stopped);
        QTest::qWait(5000); // past the inner interpreter's own end
        QVERIFY(!QFile::exists(folder_.filePath(QStringLiteral("late.txt"))));
    }

    void stopRequestedBeforeTheStartStartsNothing() {
        const QString file = script(QStringLiteral("ran.sh"), "echo ran > ran.txt\n");
        StopSignal stop;
        stop.request();
        int style = kHiddenWindow;
        const RunResult result = RunAndWait(file, style, path(QString()), &stop);
        QVERIFY(result.stopped);
        QVERIFY(!QFile::exists(folder_.filePath(QStringLiteral("ran.txt"))));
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
        int style = kHiddenWindow;
        QCOMPARE(RunAndWait(file, style, folder).status, 0);
        QVERIFY(QFile::exists(folder + kPathSeparator + QStringLiteral("ran.txt")));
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
        QCOMPARE(RunAndWait(file, style, path(QString())).status, 0);
        QCOMPARE(style, kept);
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
        RunResult result;
        {
            // Root may read any file, so the launch runs as an ordinary user.
            test::WithoutRootRights nobody;
            result = RunAndWait(path(name), style, folder);
        }
        QCOMPARE(result.status, status);
        QVERIFY(result.launchError);
        QCOMPARE(result.launchError->number(), number);
        QCOMPARE(result.launchError->description(), description);
        // Only a file that passed every check and still did not start has the system's words,
        // naming the program that was tried.
        const bool systemRefused = number == -2147220445;
        QCOMPARE(result.launchError->reason().isEmpty(), !systemRefused);
        if (systemRefused)
            QVERIFY2(result.launchError->reason().contains(QLatin1String("broken")),
                     qPrintable(result.launchError->reason()));
        QVERIFY(result.launchError->source().endsWith(QLatin1String(".GShell")));
        QCOMPARE(result.launchError->source(), QStringLiteral("tst_process_launcher.GShell"));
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
