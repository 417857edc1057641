// "Start Joining" with the real merge script, joiner and sample files: the joined file is a
// valid FLV as long as its inputs together, the application folder keeps only what the script
// leaves, and a second run works as the first.
#include "app/form1.h"
#include "platform/program_run.h"
#include "platform/shell_execute.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/settings_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;

namespace {

// Where the build put the joiner, the merge script and the samples.
QString BuiltApplicationFolder() {
    return qEnvironmentVariable("TESSELLINK_APP_DIR");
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
        QTemporaryDir app;
        QTemporaryDir output;
        const QString script = QLatin1String("Merge") + QLatin1String(kScriptSuffix);
        for (const QString& name : {script, QStringLiteral("tessellink-join")})
            QVERIFY(QFile::copy(built.filePath(name), app.filePath(name)));
        const QStringList samples = {built.filePath(QStringLiteral("Samples/testsrc.flv")),
                                     built.filePath(QStringLiteral("Samples/smptebars.flv")),
                                     built.filePath(QStringLiteral("Samples/mandelbrot.flv"))};
        double inputDuration = 0;
        for (const QString& sample : samples)
            inputDuration += DurationOf(sample);
        QVERIFY(inputDuration > 1);

        test::ScriptedPlatform platform;
        Form1 form(platform, QDir::toNativeSeparators(app.path()));
        form.Text1->setText(QDir::toNativeSeparators(output.path()));
        form.ListView1->items().add(samples);
        const QString joined = output.filePath(QStringLiteral("joined.flv"));

        for (int run = 1; run <= 2; ++run) {
            form.PushButton2->click();
            QCOMPARE(platform.messageTexts().size(), run);
            QCOMPARE(platform.messageTexts().back(), QStringLiteral("Done."));
            QVERIFY(qAbs(DurationOf(joined) - inputDuration) < 0.2);
            const QJsonObject report = FlvmetaReport(joined);
            QVERIFY2(!report.isEmpty(), "flvmeta gave no report");
            QCOMPARE(report.value(QStringLiteral("errors")).toInt(), 0);
            QCOMPARE(QDir(app.path()).entryList(QDir::Files, QDir::Name),
                     (QStringList{script, QStringLiteral("merge.flv"), QStringLiteral("temp.flv"),
                                  QStringLiteral("tessellink-join")}));
        }
    }

    // The joiner's check refuses a list it cannot join before anything is copied, naming the
    // row and the reason; the rows it got through tell their codecs, size and duration.
    void aListTheJoinerCannotJoinIsRefusedBeforeCopying_data() {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("refusal"); // with %1 for the second row's path
        QTest::newRow("other codecs")
            << QStringLiteral("flv1_mp3_a.flv")
            << QStringLiteral("Row 2 (flv1_mp3_a.flv) cannot be joined: cannot join '%2' and "
                              "'%1': the audio codec differs (AAC (mp4a) in '%2', MP3 (.mp3) in "
                              "'%1'), and the video codec differs (H.264 (avc1) in '%2', "
                              "Sorenson H.263 in '%1'). Nothing was copied.");
        QTest::newRow("not FLV") << QStringLiteral("not_flv.flv")
                                 << QStringLiteral("Row 2 (not_flv.flv) cannot be joined: '%1' "
                                                   "is not an FLV file. Nothing was copied.");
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
        const QStringList rows = {fixtures.filePath(QStringLiteral("avc_aac_a.flv")),
                                  fixtures.filePath(second),
                                  fixtures.filePath(QStringLiteral("avc_aac_b.flv"))};

        test::ScriptedPlatform platform;
        Form1 form(platform, QDir::toNativeSeparators(app.path()));
        form.Text1->setText(QDir::toNativeSeparators(output.path()));
        form.ListView1->items().add(rows);
        form.PushButton2->click();

        QCOMPARE(platform.messageTexts(), QStringList{refusal.arg(rows[1], rows[0])});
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
