// "Start Joining" with the real merge script, joiner and sample files: the joined file is a
// valid FLV as long as its inputs together, the application folder keeps no working copy, a
// second run works as the first, the joiner's words reach the user in the list's terms (every
// warning of a file with many), the bar moves steadily through the check and every pass, a run
// stopped at any moment leaves nothing behind, two windows never share the working files, and an
// application folder the user cannot write (an installation) joins as well, in the user's own
// folder. Folder and file names carry letters outside Windows' narrow code pages and a %NAME% the
// command interpreter would expand.
//
// The checkers (ffprobe, flvmeta) are programs of the build machine. Where the test runs under
// an emulator they cannot be started: TESSELLINK_JOINED_COPY then names where the joined file
// is kept for a test on the build machine's side to judge.
#include "app/form1.h"
#include "join/process_launcher.h"
#include "os/program_run.h"
#include "os/shell_execute.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/settings_store.h"
#include "tests/support/without_root_rights.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

using namespace tl;

namespace {

// Where the build put the joiner, the merge script and the samples.
QString BuiltApplicationFolder() {
    return qEnvironmentVariable("TESSELLINK_APP_DIR");
}

QString JoinedCopy() {
    return qEnvironmentVariable("TESSELLINK_JOINED_COPY");
}

constexpr auto kOddName = "Ωmega 日本 %PATH%";

#if defined(Q_OS_WIN)
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
#endif

// A path as a user's list holds it: full (with its drive on Windows) and in the system's form.
QString Listed(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString Fixture(const char* name) {
    return Listed(qEnvironmentVariable("TESSELLINK_FIXTURES") + QLatin1Char('/') +
                  QLatin1String(name));
}

QByteArray ReadFixture(const char* name) {
    QFile file(Fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return process.readAllStandardOutput();
}

double DurationOf(const QString& path) {
    return Run(QStringLiteral("ffprobe"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                QStringLiteral("format=duration"), QStringLiteral("-of"),
                QStringLiteral("default=noprint_wrappers=1:nokey=1"), path})
        .trimmed()
        .toDouble();
}

// Presses "Start Joining" and waits, the event loop turning, until the run has ended.
void Join(Form1& form) {
    form.PushButton2->click();
    QVERIFY2(QTest::qWaitFor([&] { return !form.JoinRunning(); }, 600000), "the run did not end");
}

#if defined(Q_OS_WIN)
// Runs the script as the window does and waits for its end; its exit status.
int RunScript(const QString& script, const QString& folder) {
    int style = kHiddenWindow;
    const Launch launch = RunAndWait(script, style, folder);
    if (!launch.program)
        return launch.status;
    QSignalSpy ended(launch.program.get(), &RunningProgram::ended);
    return ended.wait(60000) ? launch.program->exitStatus() : -2;
}
#endif

// Every byte in `folder` and below: what moves while a run works.
qint64 BytesIn(const QString& folder) {
    qint64 bytes = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        bytes += it.nextFileInfo().size();
    return bytes;
}

// An FLV file with `regions` damaged regions: after each of its first tags, a few stray bytes.
QByteArray Damaged(const QByteArray& flv, int regions) {
    const auto u24 = [&](qsizetype at) {
        return (static_cast<quint8>(flv[at]) << 16) | (static_cast<quint8>(flv[at + 1]) << 8) |
               static_cast<quint8>(flv[at + 2]);
    };
    QByteArray damaged = flv.left(13); // the header and the first tag size
    qsizetype at = 13;
    for (int tag = 0; at + 11 <= flv.size(); ++tag) {
        const qsizetype end = at + 11 + u24(at + 1) + 4;
        damaged += flv.mid(at, end - at);
        if (tag < regions)
            damaged += QByteArray(7, '\xEE');
        at = end;
    }
    return damaged;
}

// flvmeta's report of errors in the file; its warnings do not count.
QJsonObject FlvmetaReport(const QString& path) {
    return QJsonDocument::fromJson(Run(QStringLiteral("flvmeta"),
                                       {QStringLiteral("--check"), QStringLiteral("--json"),
                                        QStringLiteral("--level"), QStringLiteral("error"), path}))
        .object();
}

// The user's own data folder, where the window keeps its working files when it must not write
// into its application folder, moved out of the way for as long as this lives: on Linux into a
// folder of the test's (open to the unprivileged user a join may run as), on Windows, where the
// system names it, into a folder Qt's test mode keeps apart.
class UsersOwnFolder {
public:
    UsersOwnFolder() {
#if defined(Q_OS_WIN)
        QStandardPaths::setTestModeEnabled(true);
#else
        QFile::setPermissions(dataHome_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::WriteOther | QFile::ExeOther);
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome_.path()));
#endif
        QDir(folder()).removeRecursively();
    }
    ~UsersOwnFolder() {
        QDir(folder()).removeRecursively();
#if defined(Q_OS_WIN)
        QStandardPaths::setTestModeEnabled(false);
#else
        qputenv("XDG_DATA_HOME", oldDataHome_);
#endif
    }
    UsersOwnFolder(const UsersOwnFolder&) = delete;
    UsersOwnFolder& operator=(const UsersOwnFolder&) = delete;

    QStringList entries() const {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private:
    static QString folder() {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QLatin1String("/Tessellink");
    }

#if !defined(Q_OS_WIN)
    QTemporaryDir dataHome_;
    QByteArray oldDataHome_ = qgetenv("XDG_DATA_HOME");
#endif
};

} // namespace

class JoinEndToEndTest : public QObject {
    Q_OBJECT
private:
    const QString script_ = QLatin1String("Merge") + QLatin1String(kScriptSuffix);
#if defined(Q_OS_WIN)
    const QString joiner_ = QStringLiteral("tessellink-join.exe");
#else
    const QString joiner_ = QStringLiteral("tessellink-join");
#endif

    // An application folder of its own with the built merge script and joiner.
    void makeApplicationFolder(const QTemporaryDir& app) {
        const QDir built(BuiltApplicationFolder());
        for (const QString& name : {script_, joiner_})
            QVERIFY(QFile::copy(built.filePath(name), app.filePath(name)));
    }

    QStringList appEntries(const QTemporaryDir& app) const {
        return QDir(app.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // A large input, made of many copies of a sample, so that the joiner takes its time.
    QString largeInput(const QTemporaryDir& inputs, const QString& name) {
        // About 280 MB: a merge of it outlasts the window's 200 ms between looks at the working
        // file even when the joiner writes at the speed of the page cache (84 MB did not). Made
        // in two steps, as 40 copies of 25 samples: Windows cuts a command line at 32767
        // characters.
        const QString piece = inputs.filePath(name + QStringLiteral(".piece"));
        join(piece, QStringList(25, QDir(BuiltApplicationFolder())
                                        .filePath(QStringLiteral("Samples/mandelbrot.flv"))));
        join(inputs.filePath(name), QStringList(40, piece));
        QFile::remove(piece);
        return inputs.filePath(name);
    }

    // The large inputs of the tests that need time to act in, made once.
    QTemporaryDir largeFolder_;
    QStringList largeInputs_;

    void join(const QString& output, const QStringList& inputs) {
        QProcess joiner;
        joiner.start(QDir(BuiltApplicationFolder()).filePath(joiner_),
                     QStringList{QStringLiteral("-q"), QStringLiteral("-o"), output} + inputs);
        if (!joiner.waitForFinished(120000) || joiner.exitCode() != 0)
            qWarning() << "cannot make" << output << joiner.readAllStandardError();
    }

private slots:
    void initTestCase() {
        test::ClearSettingsStore();
        if (BuiltApplicationFolder().isEmpty())
            QSKIP("TESSELLINK_APP_DIR names no application folder");
        for (const char* name : {"large1.flv", "large2.flv", "large3.flv"})
            largeInputs_.append(Listed(largeInput(largeFolder_, QLatin1String(name))));
    }

    void samplesJoinIntoAValidFile() {
        const QDir built(BuiltApplicationFolder());
        QTemporaryDir work(QDir::tempPath() + QLatin1Char('/') + QString::fromUtf8(kOddName) +
                           QStringLiteral(" XXXXXX"));
        const QDir app(work.filePath(QStringLiteral("app")));
        const QDir output(work.filePath(QStringLiteral("output")));
        QVERIFY(QDir().mkpath(app.path()) && QDir().mkpath(output.path()));
        // Everything the programs there need, as an installed copy holds it.
        const QStringList shipped = built.entryList(QDir::Files, QDir::Name);
        for (const QString& name : shipped)
            QVERIFY(QFile::copy(built.filePath(name), app.filePath(name)));
        QStringList samples;
        for (const char* sample : {"testsrc.flv", "smptebars.flv", "mandelbrot.flv"}) {
            samples.append(work.filePath(QString::fromUtf8(kOddName) + QLatin1Char(' ') +
                                         QLatin1String(sample)));
            QVERIFY(QFile::copy(built.filePath(QLatin1String("Samples/") + QLatin1String(sample)),
                                samples.back()));
        }
        const bool checkHere = JoinedCopy().isEmpty();
        double inputDuration = 0;
        if (checkHere) {
            for (const QString& sample : samples)
                inputDuration += DurationOf(sample);
            QVERIFY(inputDuration > 1);
        }

        test::ScriptedPlatform platform;
        Form1 form(platform, QDir::toNativeSeparators(app.path()));
        form.Text1->setText(QDir::toNativeSeparators(output.path()));
        for (const QString& sample : samples)
            form.ListView1->items().add(QDir::toNativeSeparators(sample));
        const QString joined = output.filePath(QStringLiteral("joined.flv"));

        for (int run = 1; run <= 2; ++run) {
            // The second run replaces the first one's joined file, as the user agrees.
            platform.messageAnswers = {MessageAnswer::Yes};
            Join(form);
            QCOMPARE(platform.messageTexts().size(), run == 1 ? 1 : 3);
            QCOMPARE(platform.messageTexts().back(), QStringLiteral("Done."));
            // No working copy stays; the script's sign does.
            QStringList left = shipped;
            left << QStringLiteral("temp.flv");
            left.sort();
            QCOMPARE(app.entryList(QDir::Files, QDir::Name), left);
            if (!checkHere)
                continue;
            QVERIFY(qAbs(DurationOf(joined) - inputDuration) < 0.2);
            const QJsonObject report = FlvmetaReport(joined);
            QVERIFY2(!report.isEmpty(), "flvmeta gave no report");
            QCOMPARE(report.value(QStringLiteral("errors")).toInt(), 0);
        }
        if (!checkHere) {
            QFile::remove(JoinedCopy());
            QVERIFY(QFile::copy(joined, JoinedCopy()));
        }
    }

    // Another program (a player, a virus scanner) holding 1.flv open stops the script's rename:
    // the pass fails and leaves 1.flv as it was, and the same pass succeeds once it is let go.
    void aPassWhoseRunningResultIsHeldOpenChangesNothing() {
#if !defined(Q_OS_WIN)
        QSKIP("only Windows refuses to rename a file that another program holds open");
#else
        const QDir built(BuiltApplicationFolder());
        QTemporaryDir work;
        const QDir app(work.path());
        for (const QString& name : built.entryList(QDir::Files))
            QVERIFY(QFile::copy(built.filePath(name), app.filePath(name)));
        QVERIFY(QFile::copy(built.filePath(QStringLiteral("Samples/testsrc.flv")),
                            app.filePath(QStringLiteral("1.flv"))));
        QVERIFY(QFile::copy(built.filePath(QStringLiteral("Samples/smptebars.flv")),
                            app.filePath(QStringLiteral("2.flv"))));
        const QByteArray before = Contents(app.filePath(QStringLiteral("1.flv")));
        const QString script = QLatin1Char('"') +
                               QDir::toNativeSeparators(app.filePath(QStringLiteral("Merge.bat"))) +
                               QLatin1Char('"');
        const QString folder = QDir::toNativeSeparators(app.path()) + QLatin1Char('\\');

        const QString held = QDir::toNativeSeparators(app.filePath(QStringLiteral("1.flv")));
        const HANDLE holder = ::CreateFileW(reinterpret_cast<const wchar_t*>(held.utf16()),
                                            GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(holder != INVALID_HANDLE_VALUE);
        const int failed = RunScript(script, folder);
        ::CloseHandle(holder);
        QVERIFY(failed != 0);
        QCOMPARE(Contents(app.filePath(QStringLiteral("1.flv"))), before);
        QVERIFY(!QFile::exists(app.filePath(QStringLiteral("merge.flv"))));
        QVERIFY(!QFile::exists(app.filePath(QStringLiteral("temp.flv"))));

        QCOMPARE(RunScript(script, folder), 0);
        QVERIFY(QFile::exists(app.filePath(QStringLiteral("merge.flv"))));
        QVERIFY(QFile::exists(app.filePath(QStringLiteral("temp.flv"))));
#endif
    }

    // The joiner's warnings follow "Done." in its details, every one of them, by the listed file
    // they concern; its refusals name the listed file and the reason, not the working copies.
    // The check would refuse the lists it can refuse before the merge script runs: the second
    // row becomes what it is only once the check has let it through, while the user is asked
    // whether the earlier joined file may be replaced.
    void joinerWordsInTheListsTerms_data() {
        QTest::addColumn<QStringList>("rows");    // fixtures; the second one after the check
        QTest::addColumn<QString>("message");     // %1: the second row's path
        QTest::addColumn<QStringList>("details"); // parts of the details; %1, %2: rows' paths
        QTest::newRow("warnings")
            << QStringList{"avc_aac_a.flv", "truncated.flv", "avc_aac_320x240.flv"}
            << QStringLiteral("Done.")
            << QStringList{"%2:\n\"truncated.flv\": the last 83 bytes are not a complete tag",
                           "%3:\n\"avc_aac_320x240.flv\": the video configuration differs"};
        QStringList thirty;
        for (int region = 0; region < 30; ++region)
            thirty.append(QStringLiteral("\"damaged.flv\": 7 damaged bytes at offset "));
        QTest::newRow("thirty damaged regions")
            << QStringList{"avc_aac_a.flv", "damaged"} << QStringLiteral("Done.") << thirty;
        QTest::newRow("not an FLV file")
            << QStringList{"avc_aac_a.flv", "not_flv.flv"}
            << QStringLiteral("Could not join \"%1\".\r\r\"not_flv.flv\" is not an FLV file."
                              "\r\rJoining was stopped.")
            << QStringList{QStringLiteral("tessellink-join: '2.flv' is not an FLV file")};
        QTest::newRow("codecs differ")
            << QStringList{"avc_aac_a.flv", "flv1_mp3_a.flv"}
            << QStringLiteral("Could not join \"%1\".\r\rCannot join the file before it and "
                              "\"flv1_mp3_a.flv\": the audio codec differs (AAC (mp4a) in the "
                              "file before it, MP3 (.mp3) in \"flv1_mp3_a.flv\"), and the video "
                              "codec differs (H.264 (avc1) in the file before it, Sorenson H.263 "
                              "in \"flv1_mp3_a.flv\").\r\rJoining was stopped.")
            << QStringList{QStringLiteral("use --force")};
    }
    void joinerWordsInTheListsTerms() {
        QFETCH(QStringList, rows);
        QFETCH(QString, message);
        QFETCH(QStringList, details);
        QTemporaryDir app;
        QTemporaryDir inputs;
        QTemporaryDir output;
        makeApplicationFolder(app);
        QStringList listed;
        QByteArray second;
        for (const QString& name : rows) {
            const QString file = inputs.filePath(name == u"damaged" ? "damaged.flv" : name);
            QFile fixture(Fixture(qPrintable(name == u"damaged" ? "avc_aac_b.flv" : name)));
            QVERIFY(fixture.open(QIODevice::ReadOnly));
            const QByteArray content =
                name == u"damaged" ? Damaged(fixture.readAll(), 30) : fixture.readAll();
            if (listed.size() == 1)
                second = content;
            // Until the check has passed, every row holds a file it lets through.
            QFile write(file);
            QVERIFY(write.open(QIODevice::WriteOnly));
            write.write(listed.size() == 1 ? ReadFixture("avc_aac_b.flv") : content);
            listed.append(Listed(file));
        }
        test::ScriptedPlatform platform;
        platform.messageAnswers = {MessageAnswer::Yes};
        platform.onMessage = [&](const test::ScriptedPlatform::Message& asked) {
            if (asked.style != MessageStyle::YesNo)
                return;
            QFile write(listed[1]);
            QVERIFY(write.open(QIODevice::WriteOnly));
            write.write(second);
        };
        QFile earlier(output.filePath(QStringLiteral("joined.flv")));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.close();
        Form1 form(platform, QDir::toNativeSeparators(app.path()));
        form.Text1->setText(QDir::toNativeSeparators(output.path()));
        form.ListView1->items().add(listed);
        Join(form);
        QCOMPARE(platform.messageTexts().size(), 2);
        QCOMPARE(platform.messageTexts().back(), QString(message).replace("%1", listed[1]));
        const QString shownDetails = platform.messages.back().details;
        qsizetype from = 0;
        for (QString part : details) {
            part.replace(QLatin1String("%2"), listed[1]);
            if (listed.size() > 2)
                part.replace(QLatin1String("%3"), listed[2]);
            // Each part after the one before, so that repeated parts count one by one.
            from = shownDetails.indexOf(part, from);
            QVERIFY2(from >= 0, qPrintable(part + QLatin1String("\nin\n") + shownDetails));
            from += part.size();
        }
        QCOMPARE(appEntries(app).filter(QStringLiteral(".flv")),
                 message == u"Done." ? QStringList{QStringLiteral("temp.flv")} : QStringList{});
    }

    // The bar moves through the check and every pass of a join of three large inputs: it never
    // jumps by half of its length at once, and never stands still for more than two seconds
    // while bytes move in the working or the output folder.
    void theBarMovesSteadilyThroughALargeJoin() {
        QTemporaryDir app;
        QTemporaryDir output;
        makeApplicationFolder(app);
        test::ScriptedPlatform platform;
        Form1 form(platform, QDir::toNativeSeparators(app.path()));
        form.Text1->setText(QDir::toNativeSeparators(output.path()));
        form.ListView1->items().add(largeInputs_.mid(0, 3));

        struct Look {
            qint64 at;
            int value;
            QString caption;
            qint64 bytes;
        };
        QList<Look> looks;
        QElapsedTimer clock;
        clock.start();
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            if (form.JoinRunning())
                looks.append({clock.elapsed(), form.ProgressBar1->value(),
                              form.ProgressBar1->caption(),
                              BytesIn(app.path()) + BytesIn(output.path())});
        });
        look.start(50);
        Join(form);
        QCOMPARE(platform.messageTexts(), QStringList{QStringLiteral("Done.")});
        QVERIFY(looks.size() > 10);
        QSet<QString> captions;
        for (qsizetype i = 1; i < looks.size(); ++i) {
            captions.insert(looks[i].caption);
            QVERIFY2(looks[i].value >= looks[i - 1].value, "the bar went back");
            QVERIFY2(looks[i].value - looks[i - 1].value <= 50,
                     qPrintable(QStringLiteral("a jump from %1 to %2")
                                    .arg(looks[i - 1].value)
                                    .arg(looks[i].value)));
        }
        // Bytes never moved for longer than two seconds without the bar moving with them.
        qint64 movingSince = -1; // since the bar last moved; -1: none moved since
        for (qsizetype i = 1; i < looks.size(); ++i) {
            if (looks[i].value != looks[i - 1].value) {
                movingSince = -1;
                continue;
            }
            if (looks[i].bytes == looks[i - 1].bytes)
                continue;
            if (movingSince < 0)
                movingSince = looks[i - 1].at;
            QVERIFY2(looks[i].at - movingSince <= 2000,
                     qPrintable(QStringLiteral("the bar stood at %1 for %2 ms while bytes moved "
                                               "(%3)")
                                    .arg(looks[i].value)
                                    .arg(looks[i].at - movingSince)
                                    .arg(looks[i].caption)));
        }
        // The check and each pass had the bar moving.
        QVERIFY(captions.contains(QStringLiteral("Progress Bar")));
        for (const QString& input : largeInputs_.mid(0, 3))
            QVERIFY(captions.contains(QLatin1String("Processing: ") + QFileInfo(input).fileName()));
    }

    // Escape stops the run wherever it stands, on the user's Yes: nothing is left in the working
    // folder (no working copy, no part file of the joiner) or the output folder, and no program
    // of the run goes on.
    void aStopAtAnyMomentLeavesNothing_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("moment");
        // A copy into the working folder is too quick here to be caught (a file system that
        // shares blocks makes it one call); tst_join_window stops a long one.
        for (const int files : {2, 3}) {
            for (const char* moment : {"check", "rewrite"})
                QTest::addRow("%d files, %s", files, moment)
                    << files << QString::fromLatin1(moment);
        }
        QTest::newRow("3 files, growing in place") << 3 << "growing in place";
    }
    void aStopAtAnyMomentLeavesNothing() {
        QFETCH(int, files);
        QFETCH(QString, moment);
        QTemporaryDir app;
        QTemporaryDir output;
        makeApplicationFolder(app);
        const QStringList rows = largeInputs_.mid(0, files);
        test::ScriptedPlatform platform;
        Form1 form(platform, QDir::toNativeSeparators(app.path()));
        form.Text1->setText(QDir::toNativeSeparators(output.path()));
        form.ListView1->items().add(rows);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        platform.messageAnswers = {MessageAnswer::Yes};

        const QStringList ours = {script_,
                                  joiner_,
                                  QStringLiteral("1.flv"),
                                  QStringLiteral("2.flv"),
                                  QStringLiteral("merge.flv"),
                                  QStringLiteral("temp.flv"),
                                  QStringLiteral("tessellink.lock")};
        const QString last = QLatin1String("Processing: ") + QFileInfo(rows.back()).fileName();
        const auto now = [&] {
            const QString caption = form.ProgressBar1->caption();
            const bool busy = form.mousePointer().busy();
            const QStringList entries = appEntries(app);
            const bool second = entries.contains(QStringLiteral("2.flv"));
            // A file of the merge's own beside the working files: the joiner's part file.
            bool other = false;
            for (const QString& entry : entries)
                other = other || !ours.contains(entry);
            if (moment == u"check")
                return caption == u"Progress Bar" && busy;
            if (moment == u"rewrite")
                return caption.startsWith(QLatin1String("Processing: ")) && second && other;
            return caption == last && second && !other;
        };
        bool pressed = false;
        QTimer escape;
        connect(&escape, &QTimer::timeout, this, [&] {
            if (pressed || !form.JoinRunning() || !now())
                return;
            pressed = true;
            QTest::keyClick(form.ListView1, Qt::Key_Escape);
        });
        escape.start(0);
        Join(form);
        QVERIFY2(pressed, "the moment never came");
        QCOMPARE(platform.messageTexts(), (QStringList{QStringLiteral("Stop joining?"),
                                                       QStringLiteral("Joining was stopped.")}));
        QCOMPARE(form.ProgressBar1->value(), 0);
        QCOMPARE(form.ProgressBar1->caption(), QStringLiteral("Progress Bar"));
        QCOMPARE(QDir(output.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The script's sign may stay, from a pass before or when the joiner ended just before
        // the request.
        QCOMPARE(appEntries(app).filter(QRegularExpression(QStringLiteral("^(?!temp\\.flv$)"))),
                 (QStringList{script_, joiner_}));
    }

    // Two windows joining together with one working folder: one is refused at once, the other
    // joins its own files, whichever starts first.
    void twoWindowsNeverShareTheWorkingFiles_data() {
        QTest::addColumn<bool>("secondFirst");
        QTest::newRow("first window first") << false;
        QTest::newRow("second window first") << true;
    }
    void twoWindowsNeverShareTheWorkingFiles() {
        QFETCH(bool, secondFirst);
        QTemporaryDir app;
        makeApplicationFolder(app);
        struct Window {
            QTemporaryDir output;
            test::ScriptedPlatform platform;
            std::unique_ptr<Form1> form;
        };
        Window windows[2];
        const QStringList lists[2] = {
            {Fixture("avc_aac_a.flv"), Fixture("avc_aac_b.flv")},
            {Fixture("avc_aac_320x240.flv"), Fixture("avc_aac_a.flv"), Fixture("avc_aac_b.flv")}};
        for (int i = 0; i < 2; ++i) {
            windows[i].form =
                std::make_unique<Form1>(windows[i].platform, QDir::toNativeSeparators(app.path()));
            windows[i].form->Text1->setText(QDir::toNativeSeparators(windows[i].output.path()));
            windows[i].form->ListView1->items().add(lists[i]);
        }
        const int first = secondFirst ? 1 : 0;
        windows[first].form->PushButton2->click();
        windows[1 - first].form->PushButton2->click();
        QVERIFY(QTest::qWaitFor(
            [&] { return !windows[0].form->JoinRunning() && !windows[1].form->JoinRunning(); },
            120000));
        QCOMPARE(windows[first].platform.messageTexts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(windows[1 - first].platform.messageTexts(),
                 QStringList{QStringLiteral("Another join is using the working files. Please try "
                                            "again when it has finished.")});
        QCOMPARE(QDir(windows[1 - first].output.path()).entryList(QDir::Files), QStringList());
        // The joined file holds the first window's inputs: the first one's picture size, and
        // the length of them all.
        const QString joined = windows[first].output.filePath(QStringLiteral("joined.flv"));
        QProcess check;
        check.start(QDir(BuiltApplicationFolder()).filePath(joiner_),
                    {QStringLiteral("--check"), QStringLiteral("--json"), joined});
        QVERIFY(check.waitForFinished(60000));
        const QJsonObject answer = QJsonDocument::fromJson(check.readAllStandardOutput())
                                       .object()
                                       .value(QLatin1String("inputs"))
                                       .toArray()
                                       .at(0)
                                       .toObject();
        QCOMPARE(answer.value(QLatin1String("width")).toInt(), first == 0 ? 160 : 320);
        const int duration = answer.value(QLatin1String("durationMs")).toInt();
        QVERIFY2(qAbs(duration - 1100 * static_cast<int>(lists[first].size())) < 200,
                 qPrintable(QString::number(duration)));

        // Once the first has ended, the other joins.
        Join(*windows[1 - first].form);
        QCOMPARE(windows[1 - first].platform.messageTexts().back(), QStringLiteral("Done."));
    }

    // An application folder that the window must not write into joins in the user's own
    // folder: one the user cannot write (an installation in /usr or Program Files, as its users
    // meet it), and one marked as an installation, which its user could write (root, an
    // administrator, the owner of a per-user installation). The merge script then runs in the
    // user's folder and finds its joiner in the application folder.
    void anApplicationFolderNotToWriteJoinsInTheUsersOwnFolder_data() {
        QTest::addColumn<bool>("readOnly");
#if !defined(Q_OS_WIN) // Windows keeps access rights in lists, which wine does not enforce
        QTest::newRow("read-only") << true;
#endif
        QTest::newRow("installed") << false;
    }
    void anApplicationFolderNotToWriteJoinsInTheUsersOwnFolder() {
        QFETCH(bool, readOnly);
        const QDir built(BuiltApplicationFolder());
        QTemporaryDir app;
        QTemporaryDir output;
        makeApplicationFolder(app);
        if (!readOnly) {
            QFile mark(app.filePath(QStringLiteral("installed")));
            QVERIFY(mark.open(QIODevice::WriteOnly));
        }
        const QStringList shipped = appEntries(app);
        // As installed: everyone may read and run, nobody may write. The user's own folders
        // are open to the unprivileged user the test runs the join as.
        const auto unwritable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        const auto open = unwritable | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        if (readOnly)
            QVERIFY(QFile::setPermissions(app.path(), unwritable));
        QVERIFY(QFile::setPermissions(output.path(), open));
        const UsersOwnFolder own;

        test::ScriptedPlatform platform;
        Form1 form(platform, QDir::toNativeSeparators(app.path()));
        form.Text1->setText(QDir::toNativeSeparators(output.path()));
        form.ListView1->items().add({built.filePath(QStringLiteral("Samples/testsrc.flv")),
                                     built.filePath(QStringLiteral("Samples/smptebars.flv")),
                                     built.filePath(QStringLiteral("Samples/mandelbrot.flv"))});
        {
            std::optional<test::WithoutRootRights> user;
            if (readOnly)
                user.emplace();
            Join(form);
        }
        QVERIFY(QFile::setPermissions(app.path(), open)); // lets the folder be removed

        QCOMPARE(platform.messageTexts(), QStringList{QStringLiteral("Done.")});
        QVERIFY(QFile::exists(output.filePath(QStringLiteral("joined.flv"))));
        QCOMPARE(appEntries(app), shipped);
        // The script's sign shows where the work was done; no working copy stays there.
        QCOMPARE(own.entries(), QStringList{QStringLiteral("temp.flv")});
    }

    // The joiner's check refuses a list it cannot join before anything is copied, naming the
    // row and the reason; the rows it got through tell their codecs, size and duration.
    void aListTheJoinerCannotJoinIsRefusedBeforeCopying_data() {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("refusal"); // %1: the second row's path
        QTest::newRow("other codecs")
            << QStringLiteral("flv1_mp3_a.flv")
            << QStringLiteral("Cannot join row 2, \"%1\".\r\rCannot join \"avc_aac_a.flv\" and "
                              "\"flv1_mp3_a.flv\": the audio codec differs (AAC (mp4a) in "
                              "\"avc_aac_a.flv\", MP3 (.mp3) in \"flv1_mp3_a.flv\"), and the video "
                              "codec differs (H.264 (avc1) in \"avc_aac_a.flv\", Sorenson H.263 in "
                              "\"flv1_mp3_a.flv\").\r\rNothing was copied.");
        QTest::newRow("not FLV") << QStringLiteral("not_flv.flv")
                                 << QStringLiteral("Cannot join row 2, \"%1\".\r\r\"not_flv.flv\" "
                                                   "is not an FLV file.\r\rNothing was copied.");
    }
    void aListTheJoinerCannotJoinIsRefusedBeforeCopying() {
        QFETCH(QString, second);
        QFETCH(QString, refusal);
        const QDir fixtures(qEnvironmentVariable("TESSELLINK_FIXTURES"));
        QVERIFY2(fixtures.exists(QStringLiteral("avc_aac_a.flv")), "TESSELLINK_FIXTURES");
        const QDir built(BuiltApplicationFolder());
        QTemporaryDir app;
        QTemporaryDir output;
        const QString script = QLatin1String("Merge") + QLatin1String(kScriptSuffix);
        const QString joiner = QLatin1String("tessellink-join") + QLatin1String(kProgramSuffix);
        for (const QString& name : {script, joiner})
            QVERIFY(QFile::copy(built.filePath(name), app.filePath(name)));
        QStringList rows;
        for (const QString& name :
             {QStringLiteral("avc_aac_a.flv"), second, QStringLiteral("avc_aac_b.flv")})
            rows.append(Listed(fixtures.filePath(name)));

        test::ScriptedPlatform platform;
        Form1 form(platform, QDir::toNativeSeparators(app.path()));
        form.Text1->setText(QDir::toNativeSeparators(output.path()));
        form.ListView1->items().add(rows);
        Join(form);

        QCOMPARE(platform.messageTexts(), QStringList{refusal.arg(rows[1])});
        QCOMPARE(QDir(app.path()).entryList(QDir::Files, QDir::Name),
                 (QStringList{script, joiner}));
        QCOMPARE(QDir(output.path()).entryList(QDir::Files), QStringList());
        const auto tooltip = [&](int row) {
            return form.ListView1->items()
                .data(form.ListView1->items().index(row, 0), Qt::ToolTipRole)
                .toString();
        };
        QCOMPARE(tooltip(0),
                 rows[0] + QStringLiteral("\nvideo H.264 (avc1) 160x120, audio AAC (mp4a), "
                                          "0:00:01.101"));
        QCOMPARE(tooltip(1), rows[1]);
        QCOMPARE(tooltip(2), rows[2]);
    }
};

QTEST_MAIN(JoinEndToEndTest)
#include "tst_join_end_to_end.moc"
