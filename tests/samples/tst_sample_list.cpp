// The scrambling of the stored sample list: an exact round trip for every byte value,
// and the wrap from 255 to 1.
#include "samples/sample_list.h"

#include <QTest>

using namespace tl;

namespace {
const QString kKey = QStringLiteral("velvetox");
const Yield kNoTurn = [] {};
QString scramble(const QString& text) {
    return ScrambleText(text, kKey, kNoTurn);
}
QString unscramble(const QString& text) {
    return UnscrambleText(text, kKey, kNoTurn);
}
} // namespace

class SampleListTest : public QObject {
    Q_OBJECT
private slots:
    void everyCodeRoundTrips() {
        QString text;
        for (int code = 1; code <= 255; ++code)
            text += QChar(code);
        const QString scrambled = scramble(text);
        QVERIFY(scrambled != text);
        QCOMPARE(unscramble(scrambled), text);
    }

    void sumOf256BecomesOne() {
        // U+00DB is the bytes 195, 155 in UTF-8. 195 + 'v' (118) = 313 wraps to 58, and
        // 155 + 'e' (101) = 256 wraps to 1, not 0.
        const QString text(QChar(0xDB));
        const QString scrambled = scramble(text);
        QCOMPARE(scrambled, QString(QChar(58)) + QChar(1));
        QCOMPARE(unscramble(scrambled), text);
    }

    void asciiKeepsItsLength() {
        const QString text = QStringLiteral("/opt/Samples/a.flv");
        QCOMPARE(scramble(text).size(), text.size());
    }

    void keyRepeatsOverLongTexts() {
        const QString text = QStringLiteral("/opt/tessellink/Samples/a.flv|/opt/b.flv");
        QCOMPARE(scramble(text)[8], scramble(text.mid(8))[0]);
    }

    void nonAsciiPathsRoundTrip() {
        const QString text = QStringLiteral("/home/zoë/Vidéos/日本.flv");
        QCOMPARE(unscramble(scramble(text)), text);
    }

    // Earlier Windows versions of the program stored the list in the system's code page; a
    // record of theirs still names its files.
    void aRecordInTheSystemCodePageIsRead() {
#if defined(Q_OS_WIN)
        // "é.flv" in code page 1252 is the bytes 233 46 102 108 118, shifted by "velve".
        const QString stored =
            QString(QChar(96)) + QChar(147) + QChar(210) + QChar(226) + QChar(219);
        const QString expected = QString::fromLocal8Bit("\xe9.flv");
        if (expected != QStringLiteral("é.flv"))
            QSKIP("The system's code page is not 1252, in which the record was made");
        QCOMPARE(unscramble(stored), expected);
#else
        QSKIP("Only Windows versions of the program wrote records in a narrow code page");
#endif
    }

    // The window stays responsive while a long sample list is scrambled: one turn per byte.
    void yieldsBeforeEveryByte() {
        const QString text = QStringLiteral("/zoë/a.flv"); // "ë" is two bytes in UTF-8
        int turns = 0;
        const QString scrambled = ScrambleText(text, kKey, [&] { ++turns; });
        QCOMPARE(turns, 11);
        turns = 0;
        UnscrambleText(scrambled, kKey, [&] { ++turns; });
        QCOMPARE(turns, 11);
    }
};

QTEST_MAIN(SampleListTest)
#include "tst_sample_list.moc"
