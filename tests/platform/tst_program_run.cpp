// Running a helper program to its end: its arguments arrive untouched, what it prints and its
// exit status come back, and one that never starts or runs too long tells nothing.
//
// The helper is this test program itself, started with "--helper", so the same helper runs on
// every system.
#include "os/program_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>

using namespace tl;

namespace {

constexpr auto kHelper = "--helper";

// The helper's commands: "echo ARGUMENT..." prints its arguments (as UTF-8, each followed by
// "|"), "fault" to its error output and ends with status 3; "sleep MS" waits and ends; "crash"
// ends by a crash.
int Helper(const QStringList& arguments) {
    const QString command = arguments.value(0);
    if (command == u"echo") {
        QByteArray out;
        for (const QString& argument : arguments.mid(1))
            out += argument.toUtf8() + '|';
        std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
        std::fputs("fault\n", stderr);
        return 3;
    }
    if (command == u"sleep") {
        std::puts("started");
        std::fflush(stdout);
        QThread::msleep(arguments.value(1).toULong());
        return 0;
    }
    if (command == u"crash") {
#if defined(Q_OS_WIN)
        volatile int* nowhere = nullptr;
        *nowhere = 1;
#else
        std::raise(SIGKILL); // as when the system ends it; a sanitizer would catch a bad access
#endif
    }
    return 100;
}

ProgramOutput RunHelper(const QStringList& arguments, int timeoutMs = 60000) {
    return RunProgram(QCoreApplication::applicationFilePath(),
                      QStringList{QLatin1String(kHelper)} + arguments, timeoutMs);
}

} // namespace

class ProgramRunTest : public QObject {
    Q_OBJECT
private slots:
    void argumentsArriveUntouchedAndOutputComesBack() {
        const QStringList odd = {QStringLiteral("a b"), QStringLiteral("'q' \"d\" \\\"e\\"),
                                 QStringLiteral("$x & ü; %PATH% ^ |"), QStringLiteral("Ωmega 日本"),
                                 QString()};
        const ProgramOutput output = RunHelper(QStringList{QStringLiteral("echo")} + odd);
        QVERIFY(output.ended);
        QCOMPARE(output.exitCode, 3);
        QCOMPARE(QString::fromUtf8(output.standardOutput), odd.join(QLatin1Char('|')) + '|');
        QCOMPARE(output.errorOutput.trimmed(), QByteArray("fault"));
    }

    // The window keeps answering while the program runs.
    void theEventLoopTurnsMeanwhile() {
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        QVERIFY(RunHelper({QStringLiteral("sleep"), QStringLiteral("300")}).ended);
        QVERIFY(turned);
    }

    void aProgramThatDoesNotEndItsRunTellsNothing_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        const QString self = QCoreApplication::applicationFilePath();
        QTest::newRow("missing") << QStringLiteral("/no/such/program") << QStringList();
        QTest::newRow("runs too long")
            << self << QStringList{kHelper, QStringLiteral("sleep"), QStringLiteral("30000")};
        QTest::newRow("crashes") << self << QStringList{kHelper, QStringLiteral("crash")};
    }
    void aProgramThatDoesNotEndItsRunTellsNothing() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QElapsedTimer clock;
        clock.start();
        const ProgramOutput output = RunProgram(program, arguments, 2000);
        QVERIFY(!output.ended);
        QVERIFY(output.standardOutput.isEmpty());
        QVERIFY2(clock.elapsed() < 20000, "the program was not stopped");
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
