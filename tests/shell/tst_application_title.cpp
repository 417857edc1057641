// The application title: the product name loses its last word, and more words while it
// is longer than 40 characters.
#include "shell/application_title.h"

#include <QTest>

using namespace tl;

class ApplicationTitleTest : public QObject {
    Q_OBJECT
private slots:
    void title_data() {
        QTest::addColumn<QString>("productName");
        QTest::addColumn<QString>("title");
        QTest::newRow("no blank: the name itself") << "Tessellink"
                                                   << "Tessellink";
        QTest::newRow("short name still loses its last word") << "Tessellink Joiner"
                                                              << "Tessellink";
        QTest::newRow("40 characters with a blank") << "Tessellink Video File Joiner Pro Edition"
                                                    << "Tessellink Video File Joiner Pro";
        // 55 characters: the first cut leaves 48, so the 8-letter word goes as well.
        QTest::newRow("55 characters lose two words")
            << "Tessellink Lossless Flash Video Joiners 12345678 123456"
            << "Tessellink Lossless Flash Video Joiners";
        QTest::newRow("trailing blank") << "Tessellink "
                                        << "Tessellink";
    }
    void title() {
        QFETCH(QString, productName);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitleOf(productName), title);
    }
};

QTEST_MAIN(ApplicationTitleTest)
#include "tst_application_title.moc"
