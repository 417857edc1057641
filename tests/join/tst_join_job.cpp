// The join job on its own, without a window: what it says on the way of a run, its one run per
// working folder against another program's, and what a stop removes and what it leaves alone.
//
// The other program is this test program itself, started with "--hold-lock FOLDER": it takes the
// working folder's lock as a run does and holds it until it is ended.
#include "flv/part_files.h"
#include "join/join_job.h"
#include "shell/error_trap.h"
#include "tests/support/file_contents.h"
#include "tests/support/merge_scripts.h"
#include "tests/support/scripted_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <optional>

using namespace tl;
using test::ReadFile;
using test::WriteFile;

namespace {

constexpr auto kHoldLock = "--hold-lock";

int HoldLock(const QString& folder) {
    QLockFile lock(folder + QLatin1String("/tessellink.lock"));
    if (!lock.tryLock(0))
        return 1;
    std::puts("locked");
    std::fflush(stdout);
    QThread::sleep(600);
    return 0;
}

#if defined(Q_OS_WIN)
// Leaves files beside the working files as a joiner does that is ended before it can remove its
// part file: one it named on its lines, one by the joiner's rule that it had no time to name, one
// it named that lies elsewhere (%1), and one of nobody's; then takes its time. %2 is the name the
// joiner's rule gives a part file of 1.flv.
const QByteArray kLeavesFiles =
    "@set here=%CD:\\=\\\\%\r\n"
    "@echo part> merge.flv.0000abcd.part\r\n"
    "@>&2 echo @tessellink-join/1 {\"event\":\"part-file\",\"path\":\"%here%\\\\merge.flv."
    "0000abcd.part\"}\r\n"
    "@echo part> %2\r\n"
    "@echo notes> notes.txt\r\n"
    "@>&2 echo @tessellink-join/1 {\"event\":\"part-file\",\"path\":\"%1\"}\r\n"
    "@type nul > merging\r\n"
    "@ping -n 4 127.0.0.1 >nul\r\n";
#else
const QByteArray kLeavesFiles =
    "echo part > merge.flv.0000abcd.part\n"
    "printf '@tessellink-join/1 {\"event\":\"part-file\",\"path\":\"%s/merge.flv.0000abcd.part\"}"
    "\\n' \"$PWD\" >&2\n"
    "echo part > '%2'\n"
    "echo notes > notes.txt\n"
    "echo '@tessellink-join/1 {\"event\":\"part-file\",\"path\":\"%1\"}' >&2\n"
    ": > merging\n"
    "env --default-signal=TERM sleep 3\n";
#endif

// What a job said, in the order it said it.
struct Heard {
    QList<int> progress;
    QStringList captions;
    QList<bool> busy;
    QStringList asked;
    QStringList said;
    int ended = 0;
};

} // namespace

class JoinJobTest : public QObject {
    Q_OBJECT
private:
    std::optional<QTemporaryDir> app_;
    std::optional<QTemporaryDir> inputs_;
    std::optional<QTemporaryDir> output_;
    test::ScriptedPlatform platform_;
    std::optional<ErrorTrap> trap_;

    QString appFile(const QString& name) const { return app_->filePath(name); }
    QString script() const {
        return appFile(QLatin1String("Merge") + QLatin1String(kScriptSuffix));
    }
    QStringList inputs() const {
        const QStringList paths = {QDir::toNativeSeparators(inputs_->filePath("a.flv")),
                                   QDir::toNativeSeparators(inputs_->filePath("b.flv"))};
        WriteFile(paths[0], "A");
        WriteFile(paths[1], "B");
        return paths;
    }

    // Listens to everything `job` says; answers its questions with `yes`.
    void listen(JoinJob& job, Heard& heard, bool yes) {
        connect(&job, &JoinJob::progressed, this, [&](int value) { heard.progress.append(value); });
        connect(&job, &JoinJob::captionChanged, this,
                [&](const QString& caption) { heard.captions.append(caption); });
        connect(&job, &JoinJob::busyChanged, this, [&](bool busy) { heard.busy.append(busy); });
        connect(&job, &JoinJob::asked, this,
                [&job, &heard, yes](JoinQuestion question, const QString& text) {
                    heard.asked.append(text);
                    job.answer(question, yes);
                });
        connect(&job, &JoinJob::said, this,
                [&](const QString& text, const QString&) { heard.said.append(text); });
        connect(&job, &JoinJob::ended, this, [&] { ++heard.ended; });
    }

    static void waitForTheEnd(const JoinJob& job) {
        QVERIFY2(QTest::qWaitFor([&] { return !job.running(); }, 60000), "the run did not end");
    }

private slots:
    void init() {
        app_.emplace();
        inputs_.emplace();
        output_.emplace();
        trap_.emplace(platform_, QStringLiteral("in the test "));
        WriteFile(script(), test::kConcatenatingScript);
    }

    // A run from its start to "Done.": the caption of each pass, the bar forward only and back
    // to 0 at the end, the hourglass from the end of pass 1, and one end.
    void aRunSaysWhatItDoes() {
        JoinJob job(*trap_, QDir::toNativeSeparators(app_->path()));
        Heard heard;
        listen(job, heard, true);
        job.start(inputs(), output_->path());
        QVERIFY(job.running());
        waitForTheEnd(job);
        QCOMPARE(heard.said, QStringList{QStringLiteral("Done.")});
        QCOMPARE(heard.ended, 1);
        QCOMPARE(heard.captions,
                 (QStringList{"Processing: a.flv", "Processing: b.flv", "Progress Bar"}));
        QCOMPARE(heard.busy, (QList<bool>{true, true, false}));
        QCOMPARE(heard.progress.back(), 0);
        for (qsizetype i = 1; i + 1 < heard.progress.size(); ++i)
            QVERIFY2(heard.progress[i] > heard.progress[i - 1], "the bar did not move forward");
        QCOMPARE(ReadFile(output_->filePath("joined.flv")), QByteArray("AB"));
        QVERIFY(platform_.messages.empty()); // no step failed
    }

    // A run of another program holds the working folder: this one is refused at once and
    // changes nothing. Once that program is gone, killed where it stood, its lock is no lock.
    void anotherProgramsRunKeepsTheWorkingFolder() {
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(),
                    {QLatin1String(kHoldLock), app_->path()});
        QVERIFY(other.waitForReadyRead(60000));
        QCOMPARE(other.readAllStandardOutput().trimmed(), QByteArray("locked"));
        WriteFile(appFile(QStringLiteral("temp.flv")), "the other run's");

        JoinJob job(*trap_, QDir::toNativeSeparators(app_->path()));
        Heard heard;
        listen(job, heard, true);
        job.start(inputs(), output_->path());
        QVERIFY(!job.running());
        QCOMPARE(heard.said, QStringList{QStringLiteral("Another join is using the working "
                                                        "files. Please try again when it has "
                                                        "finished.")});
        QCOMPARE(heard.ended, 1);
        QCOMPARE(ReadFile(appFile(QStringLiteral("temp.flv"))), QByteArray("the other run's"));
        QCOMPARE(QDir(output_->path()).entryList(QDir::Files), QStringList());

        other.kill();
        QVERIFY(other.waitForFinished(60000));
        job.start(inputs(), output_->path());
        waitForTheEnd(job);
        QCOMPARE(heard.said.back(), QStringLiteral("Done."));
        QCOMPARE(ReadFile(output_->filePath("joined.flv")), QByteArray("AB"));
        QVERIFY(!QFile::exists(appFile(QStringLiteral("tessellink.lock"))));
    }

    // A stop removes the working files and the part files of the joiner: the ones it named and,
    // for one ended before it could name its own, those its naming rule gives that nobody
    // writes. A file it named elsewhere, and a file of nobody's, stay.
    void aStopRemovesThePartFilesOfTheRunAndNothingElse() {
        const QString elsewhere = QDir::toNativeSeparators(inputs_->filePath("elsewhere.part"));
        WriteFile(elsewhere, "not the run's");
        QString named = elsewhere;
        named.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        const std::filesystem::path unnamed = flv::detail::partFileName(
            QFileInfo(appFile(QStringLiteral("1.flv"))).filesystemAbsoluteFilePath(), 0x12345678);
        WriteFile(script(),
                  QByteArray(kLeavesFiles)
                      .replace("%1", named.toUtf8())
                      .replace("%2", QByteArray::fromStdString(unnamed.filename().string())));
        JoinJob job(*trap_, QDir::toNativeSeparators(app_->path()));
        Heard heard;
        listen(job, heard, true);
        bool stopping = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (QFile::exists(appFile(QStringLiteral("merging"))) && heard.asked.isEmpty() &&
                !stopping) {
                stopping = true;
                QTimer::singleShot(test::kPauseBegunMs, &job, [&] { job.requestStop(false); });
            }
        });
        poll.start(5);
        job.start(inputs(), output_->path());
        waitForTheEnd(job);
        QCOMPARE(heard.asked, QStringList{QStringLiteral("Stop joining?")});
        QCOMPARE(heard.said, QStringList{QStringLiteral("Joining was stopped.")});
        QCOMPARE(QDir(app_->path()).entryList(QDir::Files, QDir::Name),
                 (QStringList{QFileInfo(script()).fileName(), QStringLiteral("merging"),
                              QStringLiteral("notes.txt")}));
        QCOMPARE(ReadFile(elsewhere), QByteArray("not the run's"));
    }

    // The stop question is asked once at a time, and only while there is a run to stop; No
    // leaves the run to its end.
    void theStopIsAskedOnceAndOnlyDuringARun() {
        JoinJob job(*trap_, QDir::toNativeSeparators(app_->path()));
        int asked = 0;
        connect(&job, &JoinJob::asked, this, [&] { ++asked; });
        job.requestStop(false);
        QCOMPARE(asked, 0);

        WriteFile(script(), test::kSlowScript);
        job.start(inputs(), output_->path());
        job.requestStop(true);
        job.requestStop(false);
        QCOMPARE(asked, 1);
        job.answer(JoinQuestion::Stop, false);
        waitForTheEnd(job);
        QVERIFY(!job.closeRequested());
        QCOMPARE(ReadFile(output_->filePath("joined.flv")), QByteArray("AB"));
    }
};

// As QTEST_GUILESS_MAIN, with the lock holder's way in first.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 2 && arguments[1] == QLatin1String(kHoldLock))
        return HoldLock(arguments[2]);
    JoinJobTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_join_job.moc"
