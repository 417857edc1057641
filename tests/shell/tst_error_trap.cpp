// The error report's exact text and the numbered-step trap: every failure is reported
// with its step's line, and the handler carries on.
#include "shell/error_report.h"
#include "shell/error_trap.h"
#include "tests/support/scripted_platform.h"

#include <QTest>
#include <stdexcept>

using namespace tl;
using test::ScriptedPlatform;

namespace {

// Every report in these tests names this location, so an expected text built with the same string
// tells which step's line was reported; the trailing blank becomes the space before "at line".
const QString kLocation = QStringLiteral("in Clipcat2021/08/31.Form1.PushButton2_Click ");

// The failure starts two calls below the step's action, so no frame between it and the trap
// catches it.
[[noreturn]] void failDeepInside() {
    throw RuntimeError(53, QStringLiteral("File not found"));
}
void untrappedProcedure() {
    failDeepInside();
}

} // namespace

class ErrorTrapTest : public QObject {
    Q_OBJECT
private slots:
    void reportTextIsExact() {
        const QString text = ErrorReportText(QStringLiteral("File not found"), kLocation, 152);
        QCOMPARE(text, QStringLiteral("File not found\r\nin Clipcat2021/08/31.Form1.PushButton2_"
                                      "Click at line 152\r\rPlease email screenshot of this "
                                      "message to support@tessellink.org"));
    }

    void reportIsAnExclamationBoxWithItsOwnCaption() {
        ScriptedPlatform platform;
        ShowErrorReport(platform, QStringLiteral("Out of memory"), kLocation, 100);
        // The 1u matches the unsigned size() of the recorded vector, which QCOMPARE needs.
        QCOMPARE(platform.messages.size(), 1u);
        QCOMPARE(platform.messages[0].caption, QStringLiteral("Application Error"));
        QCOMPARE(platform.messages[0].style, MessageStyle::OkExclamation);
    }

    void failedStepIsReportedAndTheNextStepRuns() {
        ScriptedPlatform platform;
        ErrorTrap trap(platform, kLocation);
        QStringList ran;
        // step answers false when its action threw and true when it ran through, and a throw in
        // one step does not stop the next.
        QVERIFY(!trap.step(100, [] { throw RuntimeError(5, QStringLiteral("Bad")); }));
        QVERIFY(trap.step(102, [&] { ran << QStringLiteral("102"); }));
        QCOMPARE(platform.messageTexts(),
                 QStringList{ErrorReportText(QStringLiteral("Bad"), kLocation, 100)});
        QCOMPARE(ran, QStringList{QStringLiteral("102")});
    }

    void severalFailuresGiveSeveralReportsInStepOrder() {
        ScriptedPlatform platform;
        ErrorTrap trap(platform, kLocation);
        trap.step(104, [] { throw RuntimeError(76, QStringLiteral("Path not found")); });
        trap.step(106, [] {});
        // A plain std::runtime_error is reported through its what() text, and the clean step
        // between the two failing ones adds no report.
        trap.step(108, [] { throw std::runtime_error("Out of memory"); });
        QCOMPARE(platform.messageTexts(),
                 (QStringList{ErrorReportText(QStringLiteral("Path not found"), kLocation, 104),
                              ErrorReportText(QStringLiteral("Out of memory"), kLocation, 108)}));
    }

    // Our own code and the C++ library describe failures in UTF-8, names outside the system's
    // code page included.
    void aLibraryFailureKeepsItsText() {
        ScriptedPlatform platform;
        ErrorTrap trap(platform, kLocation);
        // what() gives UTF-8 bytes, so the report keeps the Greek and Japanese characters only if
        // they are decoded as UTF-8.
        trap.step(110, [] { throw std::runtime_error("Cannot open 'Ωmega 日本.flv'"); });
        QCOMPARE(platform.messageTexts(),
                 QStringList{ErrorReportText(QStringLiteral("Cannot open 'Ωmega 日本.flv'"),
                                             kLocation, 110)});
    }

    void failingTestRunsTheStepsItGuards() {
        ScriptedPlatform platform;
        ErrorTrap trap(platform, kLocation);
        bool guardedRan = false;
        // A condition that throws is reported once and then counts as true, so the steps it guards
        // still run.
        if (trap.test(104, []() -> bool { throw RuntimeError(5, QStringLiteral("Bad")); }))
            guardedRan = true;
        QVERIFY(guardedRan);
        QCOMPARE(platform.messages.size(), 1u);
        // A test that passes or fails normally reports nothing.
        QVERIFY(!trap.test(106, [] { return false; }));
        QCOMPARE(platform.messages.size(), 1u);
    }

    void failureDeepInsideNamesTheCallingHandlerAndStep() {
        ScriptedPlatform platform;
        ErrorTrap trap(platform, kLocation);
        // The failure is reported with the step's own line, 140, and not with anything from the
        // functions it passed through.
        trap.step(140, [] { untrappedProcedure(); });
        QCOMPARE(platform.messageTexts(),
                 QStringList{ErrorReportText(QStringLiteral("File not found"), kLocation, 140)});
    }

    void filterTakesOverTheFailuresItKnows() {
        ScriptedPlatform platform;
        ErrorTrap trap(platform, kLocation);
        int handledLine = 0;
        // The filter sees each failure with its step's line and returns true for those it handles
        // itself: the failure numbered 20476 leaves no box, and the one numbered 5 is still
        // reported.
        trap.setFilter([&](const RuntimeError& error, int line) {
            handledLine = line;
            return error.number() == 20476;
        });
        trap.step(112, [] { throw RuntimeError(20476, QStringLiteral("Too small")); });
        QCOMPARE(handledLine, 112);
        QVERIFY(platform.messages.empty());
        trap.step(114, [] { throw RuntimeError(5, QStringLiteral("Bad")); });
        QCOMPARE(platform.messages.size(), 1u);
    }
};

QTEST_MAIN(ErrorTrapTest)
#include "tst_error_trap.moc"
