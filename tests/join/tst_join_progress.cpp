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
        const JoinProgress progress({100, 300, 100}, false);
        QCOMPARE(progress.atStart(1), 0);
        QCOMPARE(progress.copying(1, 0.5), 6);
        QCOMPARE(progress.afterCopy(1), 11);
        // Pass 1 has no merge: how far one was written does not count.
        QCOMPARE(progress.afterCopy(1, 1), 11);
        QCOMPARE(progress.atStart(2), 11);
        QCOMPARE(progress.copying(2, 0.5), 28);
        QCOMPARE(progress.afterCopy(2), 44);
        QCOMPARE(progress.afterCopy(2, 0.5), 61);
        QCOMPARE(progress.afterCopy(2, 1), 78);
        QCOMPARE(progress.atStart(3), 78);
        QCOMPARE(progress.afterCopy(3), 89);
        QCOMPARE(progress.afterCopy(3, 1), 100);
        // A part out of range is taken as its nearest end.
        QCOMPARE(progress.afterCopy(2, -1), 44);
        QCOMPARE(progress.afterCopy(2, 7), 78);
        QCOMPARE(progress.copying(2, 3), 44);
    }

    // The joiner's check reads the 500 bytes' headers first, for a tenth of their size: 50 bytes
    // of the 950.
    void theCheckTakesItsShareFirst() {
        const JoinProgress progress({100, 300, 100}, true);
        QCOMPARE(progress.checking(0), 0);
        QCOMPARE(progress.checking(0.5), 3);
        QCOMPARE(progress.checking(1), 5);
        QCOMPARE(progress.atStart(1), 5);
        QCOMPARE(progress.afterCopy(1), 16);
        QCOMPARE(progress.afterCopy(3, 1), 100);
    }

    // Nothing to measure: each pass counts alike, as one step of the list.
    void emptyOrMissingInputsCountByPass() {
        const JoinProgress progress({0, -1, 0, 0}, true);
        QCOMPARE(progress.checking(1), 0);
        QCOMPARE(progress.atStart(1), 0);
        QCOMPARE(progress.afterCopy(1), 25);
        QCOMPARE(progress.atStart(3), 50);
        QCOMPARE(progress.afterCopy(3, 0.5), 75);
        QCOMPARE(progress.afterCopy(4, 1), 100);
    }

    // A merge of a 200-byte input onto a running result of 1000 bytes, seen in the working
    // folder a few times along the way: the running result's size, and the result's, if there is
    // one yet (-1: none).
    void mergeWatch_data() {
        QTest::addColumn<QList<qint64>>("running");
        QTest::addColumn<QList<qint64>>("result");
        QTest::addColumn<QList<double>>("parts");
        QTest::newRow("Linux: grown in place, then renamed")
            << QList<qint64>{1000, 1050, 1200, 0} << QList<qint64>{-1, -1, -1, 1200}
            << QList<double>{0, 0.25, 1, 1};
        // Merge.bat gives the running result the result's name first, then grows it: the result
        // is at once as large as the running result was, which is no part of the merge.
        QTest::newRow("Windows: renamed, then grown in place")
            << QList<qint64>{1000, 0, 0, 0} << QList<qint64>{-1, 1000, 1100, 1200}
            << QList<double>{0, 0, 0.5, 1};
        QTest::newRow("the result written anew")
            << QList<qint64>{1000, 1000, 1000} << QList<qint64>{0, 600, 1200}
            << QList<double>{0, 0.5, 1};
        QTest::newRow("more than the input")
            << QList<qint64>{1300} << QList<qint64>{-1} << QList<double>{1};
    }
    void mergeWatch() {
        QFETCH(QList<qint64>, running);
        QFETCH(QList<qint64>, result);
        QFETCH(QList<double>, parts);
        MergeWatch watch(1000, 200);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const std::optional<qint64> seen =
                result[i] < 0 ? std::nullopt : std::optional<qint64>(result[i]);
            QCOMPARE(watch.part(running[i], seen), parts[i]);
        }
    }

    void anEmptyInputHasNoPartToShow() {
        MergeWatch watch(1000, 0);
        QCOMPARE(watch.part(1000, 1000), 0.0);
    }
};

QTEST_MAIN(JoinProgressTest)
#include "tst_join_progress.moc"
