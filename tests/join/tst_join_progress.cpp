// The bar's percentage from the bytes a run moves, and the part of a merge written so far as
// the working folder shows it.
#include "join/join_progress.h"

#include <QTest>

using namespace tl;

class JoinProgressTest : public QObject {
    Q_OBJECT
private slots:
    // Inputs of 100, 300 and 100 bytes: 100 copied, then 300 copied and 300 merged, then 100 and
    // 100: 900 bytes of work.
    void percentagesFollowTheBytes() {
        const JoinProgress progress({100, 300, 100});
        QCOMPARE(progress.atStart(1), 0);
        QCOMPARE(progress.afterCopy(1), 11);
        // Pass 1 has no merge: how far one was written does not count.
        QCOMPARE(progress.afterCopy(1, 1), 11);
        QCOMPARE(progress.atStart(2), 11);
        QCOMPARE(progress.afterCopy(2), 44);
        QCOMPARE(progress.afterCopy(2, 0.5), 61);
        QCOMPARE(progress.afterCopy(2, 1), 78);
        QCOMPARE(progress.atStart(3), 78);
        QCOMPARE(progress.afterCopy(3), 89);
        QCOMPARE(progress.afterCopy(3, 1), 100);
        // A part out of range is taken as its nearest end.
        QCOMPARE(progress.afterCopy(2, -1), 44);
        QCOMPARE(progress.afterCopy(2, 7), 78);
    }

    // Nothing to measure: each pass counts alike, as one step of the list.
    void emptyOrMissingInputsCountByPass() {
        const JoinProgress progress({0, -1, 0, 0});
        QCOMPARE(progress.atStart(1), 0);
        QCOMPARE(progress.afterCopy(1), 25);
        QCOMPARE(progress.atStart(3), 50);
        QCOMPARE(progress.afterCopy(3, 0.5), 75);
        QCOMPARE(progress.afterCopy(4, 1), 100);
    }

    void mergedPart_data() {
        QTest::addColumn<qint64>("before");
        QTest::addColumn<qint64>("input");
        QTest::addColumn<qint64>("grown");
        QTest::addColumn<qint64>("fresh");
        QTest::addColumn<double>("part");
        QTest::newRow("not begun")
            << qint64{1000} << qint64{200} << qint64{1000} << qint64{0} << 0.0;
        QTest::newRow("grown in place")
            << qint64{1000} << qint64{200} << qint64{1050} << qint64{0} << 0.25;
        QTest::newRow("written anew beside it")
            << qint64{1000} << qint64{200} << qint64{1000} << qint64{600} << 0.5;
        QTest::newRow("renamed when done")
            << qint64{1000} << qint64{200} << qint64{0} << qint64{1200} << 1.0;
        QTest::newRow("more than the input")
            << qint64{1000} << qint64{200} << qint64{1300} << qint64{0} << 1.0;
        QTest::newRow("empty input")
            << qint64{1000} << qint64{0} << qint64{1000} << qint64{0} << 0.0;
    }
    void mergedPart() {
        QFETCH(qint64, before);
        QFETCH(qint64, input);
        QFETCH(qint64, grown);
        QFETCH(qint64, fresh);
        QFETCH(double, part);
        QCOMPARE(JoinProgress::MergedPart(before, input, grown, fresh), part);
    }
};

QTEST_MAIN(JoinProgressTest)
#include "tst_join_progress.moc"
