// "Start Joining" with the real merge script, joiner and sample files: the joined file is a
// valid FLV as long as its inputs together, the application folder keeps only what the script
// leaves, a second run works as the first, and an application folder the user cannot write
// (an installation) joins as well, in the user's own folder.
#include "app/form1.h"
#include "platform/shell_execute.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/settings_store.h"
#include "tests/support/without_root_rights.h"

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

QString MergeScriptName() {
    return QLatin1String("Merge") + QLatin1String(kScriptSuffix);
}

// A fresh application folder with what a join needs: the merge script and the joiner.
void PlaceMergeTools(const QDir& built, const QTemporaryDir& app) {
    for (const QString& name : {MergeScriptName(), QStringLiteral("tessellink-join")})
        QVERIFY(QFile::copy(built.filePath(name), app.filePath(name)));
}

QStringList Samples(const QDir& built) {
    return {built.filePath(QStringLiteral("Samples/testsrc.flv")),
            built.filePath(QStringLiteral("Samples/smptebars.flv")),
            built.filePath(QStringLiteral("Samples/mandelbrot.flv"))};
}

QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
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
        const QString script = MergeScriptName();
        PlaceMergeTools(built, app);
        const QStringList samples = Samples(built);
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
            QCOMPARE(FilesIn(app.path()),
                     (QStringList{script, QStringLiteral("merge.flv"), QStringLiteral("temp.flv"),
                                  QStringLiteral("tessellink-join")}));
        }
    }

    void readOnlyApplicationFolderJoinsInTheUsersOwnFolder() {
        const QDir built(BuiltApplicationFolder());
        QTemporaryDir app;
        QTemporaryDir output;
        QTemporaryDir dataHome;
        PlaceMergeTools(built, app);
        // As installed: everyone may read and run, nobody may write. The user's own folders
        // are open to the unprivileged user the test runs the join as.
        const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        const auto open = readOnly | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        QVERIFY(QFile::setPermissions(app.path(), readOnly));
        QVERIFY(QFile::setPermissions(output.path(), open));
        QVERIFY(QFile::setPermissions(dataHome.path(), open));
        const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));

        test::ScriptedPlatform platform;
        Form1 form(platform, QDir::toNativeSeparators(app.path()));
        form.Text1->setText(QDir::toNativeSeparators(output.path()));
        form.ListView1->items().add(Samples(built));
        {
            test::WithoutRootRights user;
            form.PushButton2->click();
        }
        qputenv("XDG_DATA_HOME", oldDataHome);

        QCOMPARE(platform.messageTexts(), QStringList{QStringLiteral("Done.")});
        QVERIFY(QFile::exists(output.filePath(QStringLiteral("joined.flv"))));
        QCOMPARE(FilesIn(app.path()),
                 (QStringList{MergeScriptName(), QStringLiteral("tessellink-join")}));
        // The script's marker shows where the work was done; no input copy stays there.
        const QString own = dataHome.filePath(QStringLiteral("Tessellink"));
        QVERIFY(FilesIn(own).contains(QStringLiteral("temp.flv")));
        QVERIFY(!FilesIn(own).contains(QStringLiteral("1.flv")));
        QVERIFY(!FilesIn(own).contains(QStringLiteral("2.flv")));
        QVERIFY(QFile::setPermissions(app.path(), open)); // lets the folder be removed
    }
};

QTEST_MAIN(JoinEndToEndTest)
#include "tst_join_end_to_end.moc"
