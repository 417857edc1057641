// Starting a helper program: its arguments arrive untouched, the variables given are set, what it
// prints and its exit status come back, and one that cannot start says so.
//
// The helper is this test program itself, started with "--helper", so the same helper runs on
// every system.
#include "os/program_run.h"

#include <QCoreApplication>
#include <QTest>
#include <cstdio>

using namespace tl;

namespace {

constexpr auto kHelper = "--helper";

// The helper's commands: "echo ARGUMENT..." prints its arguments (as UTF-8, each followed by
// "|"), "fault" to its error output and ends with status 3; "env" prints two variables the same
// way.
int Helper(const QStringList& arguments) {
    const auto print = [](const QStringList& words) {
        QByteArray out;
        for (const QString& word : words)
            out += word.toUtf8() + '|';
        std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    };
    const QString command = arguments.value(0);
    if (command == u"echo") {
        print(arguments.mid(1));
        std::fputs("fault\n", stderr);
        return 3;
    }
    if (command == u"env") {
        print({qEnvironmentVariable("TESSELLINK_TEST_SET"), qEnvironmentVariable("PATH")});
        return 0;
    }
    return 100;
}

std::unique_ptr<QProcess> StartHelper(const QStringList& arguments,
                                      const QProcessEnvironment& variables = {}) {
    return StartProgram(QCoreApplication::applicationFilePath(),
                        QStringList{QLatin1String(kHelper)} + arguments, variables);
}

} // namespace

class ProgramRunTest : public QObject {
    Q_OBJECT
private slots:
    void argumentsArriveUntouchedAndOutputComesBack() {
        const QStringList odd = {QStringLiteral("a b"), QStringLiteral("'q' \"d\" \\\"e\\"),
                                 QStringLiteral("$x & ü; %PATH% ^ |"), QStringLiteral("Ωmega 日本"),
                                 QString()};
        const auto process = StartHelper(QStringList{QStringLiteral("echo")} + odd);
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 3);
        QCOMPARE(QString::fromUtf8(process->readAllStandardOutput()),
                 odd.join(QLatin1Char('|')) + '|');
        QCOMPARE(process->readAllStandardError().trimmed(), QByteArray("fault"));
    }

    // What the caller sets comes on top of this program's own environment.
    void variablesAreSetOnTopOfTheEnvironment() {
        QProcessEnvironment variables;
        variables.insert(QStringLiteral("TESSELLINK_TEST_SET"), QStringLiteral("set ü"));
        const auto process = StartHelper({QStringLiteral("env")}, variables);
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(process->readAllStandardOutput()),
                 QStringLiteral("set ü|") + qEnvironmentVariable("PATH") + '|');
    }

    void aProgramThatCannotStartSaysSo() {
        const auto process = StartProgram(QStringLiteral("/no/such/program"), {});
        QCOMPARE(process->state(), QProcess::NotRunning);
        QCOMPARE(process->error(), QProcess::FailedToStart);
    }
};

// As QTEST_GUILESS_MAIN, with the helper's way in first.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1 && arguments[1] == QLatin1String(kHelper))
        return Helper(arguments.mid(2));
    ProgramRunTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_program_run.moc"
