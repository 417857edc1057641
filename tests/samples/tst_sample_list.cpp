// The scrambling of the stored sample list: an exact round trip for every byte value,
// and the wrap from 255 to 1.
#include "samples/sample_list.h"

#include <QTest>

using namespace tl;

class SampleListTest : public QObject {
    Q_OBJECT
private slots:
    void everyCodeRoundTrips() {
        QString text;
        for (int code = 1; code <= 255; ++code)
            text += QChar(code);
        const QString key = QStringLiteral("velvetox");
        const QString scrambled = ScrambleText(text, key);
        QVERIFY(scrambled != text);
        QCOMPARE(UnscrambleText(scrambled, key), text);
    }

    void sumOf256BecomesOne() {
        // U+00DB is the bytes 195, 155 in UTF-8. 195 + 'v' (118) = 313 wraps to 58, and
        // 155 + 'e' (101) = 256 wraps to 1, not 0.
        const QString text(QChar(0xDB));
        const QString scrambled = ScrambleText(text, QStringLiteral("velvetox"));
        QCOMPARE(scrambled, QString(QChar(58)) + QChar(1));
        QCOMPARE(UnscrambleText(scrambled, QStringLiteral("velvetox")), text);
    }

    void asciiKeepsItsLength() {
        const QString text = QStringLiteral("/opt/Samples/a.flv");
        QCOMPARE(ScrambleText(text, QStringLiteral("velvetox")).size(), text.size());
    }

    void keyRepeatsOverLongTexts() {
        const QString text = QStringLiteral("/opt/tessellink/Samples/a.flv|/opt/b.flv");
        QCOMPARE(ScrambleText(text, QStringLiteral("velvetox"))[8],
                 ScrambleText(text.mid(8), QStringLiteral("velvetox"))[0]);
    }

    void nonAsciiPathsRoundTrip() {
        const QString text = QStringLiteral("/home/zoë/Vidéos/日本.flv");
        QCOMPARE(UnscrambleText(ScrambleText(text, QStringLiteral("velvetox")),
                                QStringLiteral("velvetox")),
                 text);
    }
};

QTEST_MAIN(SampleListTest)
#include "tst_sample_list.moc"
