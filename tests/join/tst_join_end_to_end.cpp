// "Start Joining" with the real merge script, joiner and sample files: the joined file is a
// valid FLV as long as its inputs together, the application folder keeps no working copy, a
// second run works as the first, the joiner's words reach the user in the list's terms, the bar
// moves while the joiner works, a stopped run leaves nothing behind, and an application folder
// the user cannot write (an installation) joins as well, in the user's own folder. Folder and
// file names carry letters outside Windows' narrow code pages and a %NAME% the command
// interpreter would expand.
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
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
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
            form.PushButton2->click();
            QCOMPARE(platform.messageTexts().size(), run);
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
        int style = kHiddenWindow;
        const RunResult failed = RunAndWait(script, style, folder);
        ::CloseHandle(holder);
        QVERIFY(failed.status != 0);
        QCOMPARE(Contents(app.filePath(QStringLiteral("1.flv"))), before);
        QVERIFY(!QFile::exists(app.filePath(QStringLiteral("merge.flv"))));
        QVERIFY(!QFile::exists(app.filePath(QStringLiteral("temp.flv"))));

        QCOMPARE(RunAndWait(script, style, folder).status, 0);
        QVERIFY(QFile::exists(app.filePath(QStringLiteral("merge.flv"))));
        QVERIFY(QFile::exists(app.filePath(QStringLiteral("temp.flv"))));
#endif
    }

    // The joiner's warnings follow "Done." in its details, by the listed file they concern;
    // its refusals name the listed file and the reason, not the working copies.
    void joinerWordsInTheListsTerms_data() {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("details"); // parts of the details
        const QString a = Fixture("avc_aac_a.flv");
        QTest::newRow("warnings")
            << QStringList{a, Fixture("truncated.flv"), Fixture("avc_aac_320x240.flv")}
            << QStringLiteral("Done.")
            << QStringList{Fixture("truncated.flv") + QLatin1String(":\n\"truncated.flv\": the "
                                                                    "last 83 bytes are not a "
                                                                    "complete tag"),
                           Fixture("avc_aac_320x240.flv") +
                               QLatin1String(":\n\"avc_aac_320x240.flv\": the video "
                                             "configuration differs")};
        QTest::newRow("not an FLV file")
            << QStringList{a, Fixture("not_flv.flv")}
            << QLatin1String("Could not join \"") + Fixture("not_flv.flv") +
                   QLatin1String("\".\r\r\"not_flv.flv\" is not an FLV file.\r\rJoining was "
                                 "stopped.")
            << QStringList{QStringLiteral("tessellink-join: '2.flv' is not an FLV file")};
        QTest::newRow("codecs differ")
            << QStringList{a, Fixture("flv1_mp3_a.flv")}
            << QLatin1String("Could not join \"") + Fixture("flv1_mp3_a.flv") +
                   QLatin1String("\".\r\rCannot join the file before it and \"flv1_mp3_a.flv\": "
                                 "the audio codec differs (AAC (mp4a) in the file before it, MP3 "
                                 "(.mp3) in \"flv1_mp3_a.flv\"), and the video codec differs "
                                 "(H.264 (avc1) in the file before it, Sorenson H.263 in "
                                 "\"flv1_mp3_a.flv\").\r\rJoining was stopped.")
            << QStringList{QStringLiteral("use --force")};
    }
    void joinerWordsInTheListsTerms() {
        QFETCH(QStringList, rows);
        QFETCH(QString, message);
        QFETCH(QStringList, details);
        QTemporaryDir app;
        QTemporaryDir output;
        makeApplicationFolder(app);
        test::ScriptedPlatform platform;
        // The list check would refuse these lists before the merge script runs: it answers
        // nothing here, so that the script's own words are what the window shows.
        platform.onRunProgram = [](const test::ScriptedPlatform::ProgramRun&) {
            return ProgramOutput{};
        };
        Form1 form(platform, QDir::toNativeSeparators(app.path()));
        form.Text1->setText(QDir::toNativeSeparators(output.path()));
        form.ListView1->items().add(rows);
        form.PushButton2->click();
        QCOMPARE(platform.messageTexts(), QStringList{message});
        const QString shownDetails = platform.messages.front().details;
        for (const QString& part : details)
            QVERIFY2(shownDetails.contains(part), qPrintable(shownDetails));
        QCOMPARE(appEntries(app).filter(QStringLiteral(".flv")),
                 message == u"Done." ? QStringList{QStringLiteral("temp.flv")} : QStringList{});
    }

    // Large inputs: the bar moves inside a pass with the joiner's output, and Escape stops the
    // joiner wherever it stands, leaving nothing in the working or the output folder.
    void largeInputsShowProgressAndStopCleanly() {
        QTemporaryDir app;
        QTemporaryDir inputs;
        QTemporaryDir output;
        makeApplicationFolder(app);
        const QStringList rows = {
            Listed(QDir(BuiltApplicationFolder()).filePath(QStringLiteral("Samples/testsrc.flv"))),
            Listed(largeInput(inputs, QStringLiteral("large1.flv"))),
            Listed(largeInput(inputs, QStringLiteral("large2.flv")))};
        test::ScriptedPlatform platform;
        Form1 form(platform, QDir::toNativeSeparators(app.path()));
        form.Text1->setText(QDir::toNativeSeparators(output.path()));
        form.ListView1->items().add(rows);

        // The values the bar shows between a pass's copy and its end show the merge's progress.
        QList<QPair<QString, int>> seen;
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            const QPair<QString, int> now{form.ProgressBar1->caption(), form.ProgressBar1->value()};
            if (seen.isEmpty() || seen.back() != now)
                seen.append(now);
        });
        look.start(0);
        form.PushButton2->click();
        QCOMPARE(platform.messageTexts(), QStringList{QStringLiteral("Done.")});
        int inside = 0;
        for (qsizetype i = 1; i < seen.size(); ++i) {
            const bool samePass = seen[i].first == seen[i - 1].first &&
                                  seen[i].first.startsWith(QLatin1String("Processing: large"));
            if (samePass && seen[i].second > seen[i - 1].second)
                ++inside;
            QVERIFY(seen[i].second >= seen[i - 1].second || seen[i].second == 0);
        }
        // Each large pass shows its copy and at least one step of its merge.
        QVERIFY2(inside >= 3, qPrintable(QString::number(inside)));
        const QString joined = output.filePath(QStringLiteral("joined.flv"));
        const QByteArray result = QFile(joined).exists() ? QByteArray("joined") : QByteArray();
        QCOMPARE(result, QByteArray("joined"));

        // Again, stopped in the last pass while the joiner works.
        QVERIFY(QFile::rename(joined, output.filePath(QStringLiteral("earlier.flv"))));
        const QStringList outputBefore = QDir(output.path()).entryList(QDir::Files);
        platform.messageAnswers = {MessageAnswer::Yes};
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        bool pressed = false;
        QTimer escape;
        connect(&escape, &QTimer::timeout, this, [&] {
            if (pressed || form.ProgressBar1->caption() != u"Processing: large2.flv" ||
                !QFile::exists(app.filePath(QStringLiteral("2.flv"))))
                return;
            pressed = true;
            QTest::keyClick(form.ListView1, Qt::Key_Escape);
        });
        escape.start(0);
        form.PushButton2->click();
        QVERIFY(pressed);
        QCOMPARE(
            platform.messageTexts().mid(1),
            (QStringList{QStringLiteral("Stop joining?"), QStringLiteral("Joining was stopped.")}));
        QCOMPARE(form.ProgressBar1->value(), 0);
        QCOMPARE(form.ProgressBar1->caption(), QStringLiteral("Progress Bar"));
        QCOMPARE(QDir(output.path()).entryList(QDir::Files), outputBefore);
        // The script's sign may stay when the joiner ended just before the request.
        QCOMPARE(appEntries(app).filter(QRegularExpression(QStringLiteral("^(?!temp\\.flv$)"))),
                 (QStringList{script_, joiner_}));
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
            form.PushButton2->click();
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
        form.PushButton2->click();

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
