// Running a helper program to its end: its arguments arrive untouched, what it prints and its
// exit status come back, and one that never starts or runs too long tells nothing.
#include "platform/program_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace tl;

class ProgramRunTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
#if defined(Q_OS_WIN)
        QSKIP("the programs run here are POSIX shell commands");
#endif
    }

    void argumentsArriveUntouchedAndOutputComesBack() {
        const QStringList odd = {QStringLiteral("a b"), QStringLiteral("'q' \"d\""),
                                 QStringLiteral("$x & ü;"), QString()};
        const ProgramOutput output =
            RunProgram(QStringLiteral("/bin/sh"),
                       QStringList{QStringLiteral("-c"),
                                   QStringLiteral("printf '%s|' \"$@\"; echo fault >&2; exit 3"),
                                   QStringLiteral("sh")} +
                           odd,
                       60000);
        QVERIFY(output.ended);
        QCOMPARE(output.exitCode, 3);
        QCOMPARE(QString::fromUtf8(output.standardOutput), odd.join(QLatin1Char('|')) + '|');
        QCOMPARE(output.errorOutput, QByteArray("fault\n"));
    }

    // The window keeps answering while the program runs.
    void theEventLoopTurnsMeanwhile() {
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        QVERIFY(RunProgram(QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"), QStringLiteral("sleep 0.3")}, 60000)
                    .ended);
        QVERIFY(turned);
    }

    void aProgramThatDoesNotEndItsRunTellsNothing_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("missing") << QStringLiteral("/no/such/program") << QStringList();
        QTest::newRow("runs too long")
            << QStringLiteral("/bin/sh")
            << QStringList{QStringLiteral("-c"), QStringLiteral("echo started; sleep 30")};
        QTest::newRow("killed") << QStringLiteral("/bin/sh")
                                << QStringList{QStringLiteral("-c"), QStringLiteral("kill -9 $$")};
    }
    void aProgramThatDoesNotEndItsRunTellsNothing() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QElapsedTimer clock;
        clock.start();
        const ProgramOutput output = RunProgram(program, arguments, 500);
        QVERIFY(!output.ended);
        QVERIFY(output.standardOutput.isEmpty());
        QVERIFY2(clock.elapsed() < 20000, "the program was not stopped");
    }
};

QTEST_MAIN(ProgramRunTest)
#include "tst_program_run.moc"
