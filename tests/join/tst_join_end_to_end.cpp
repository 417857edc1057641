// "Start Joining" with the real merge script, joiner and sample files: the joined file is a
// valid FLV as long as its inputs together, the application folder keeps only what the script
// leaves, and a second run works as the first. Folder and file names carry letters outside
// Windows' narrow code pages and a %NAME% the command interpreter would expand.
//
// The checkers (ffprobe, flvmeta) are programs of the build machine. Where the test runs under
// an emulator they cannot be started: TESSELLINK_JOINED_COPY then names where the joined file
// is kept for a test on the build machine's side to judge.
#include "app/form1.h"
#include "join/process_launcher.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/settings_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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

} // namespace

class JoinEndToEndTest : public QObject {
    Q_OBJECT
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
            QStringList left = shipped;
            left << QStringLiteral("merge.flv") << QStringLiteral("temp.flv");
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
};

QTEST_MAIN(JoinEndToEndTest)
#include "tst_join_end_to_end.moc"
