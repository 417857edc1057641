// The settings store: defaults for missing keys only, exact round trips, and a failed
// write that leaves stored values alone.
#include "platform/runtime_error.h"
#include "shell/settings.h"
#include "tests/support/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { test::ClearSettingsStore(); }

    void missingKeyGivesTheDefault_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("Text1") << "Text1"
                               << "/home/user/Desktop/";
        QTest::newRow("LastFolderDot") << "LastFolderDot"
                                       << "";
        QTest::newRow("LastFolder") << "LastFolder"
                                    << "";
        QTest::newRow("Extension") << "Extension"
                                   << "flv";
        QTest::newRow("Snapshot") << "Snapshot"
                                  << "";
    }
    void missingKeyGivesTheDefault() {
        QFETCH(QString, key);
        QFETCH(QString, fallback);
        QCOMPARE(settings::Read(key, fallback), fallback);
    }

    void emptyValueReadsAsEmptyNotAsDefault() {
        settings::Write(QStringLiteral("Text1"), QString());
        QCOMPARE(settings::Read(QStringLiteral("Text1"), QStringLiteral("/default/")), QString(""));
    }

    void valuesRoundTripExactly_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("path") << "/home/user/Videos/";
        QTest::newRow("windows path") << "C:\\Video\\";
        QTest::newRow("comma") << "a, b,c";
        QTest::newRow("quotes") << "say \"hi\" 'x'";
        QTest::newRow("at sign") << "@Invalid()";
        QTest::newRow("format specifiers") << "%1 %s %n";
        QTest::newRow("boolean text") << "true";
        QTest::newRow("non-ascii") << "Vidéos/Ελληνικά/日本";
        QString scrambled;
        for (int code = 1; code <= 255; ++code)
            scrambled += QChar(code);
        QTest::newRow("every code 1 to 255") << scrambled;
        QTest::newRow("separators") << "a|b;c=d[e]#f";
    }
    void valuesRoundTripExactly() {
        QFETCH(QString, value);
        settings::Write(QStringLiteral("Extension"), value);
        QCOMPARE(settings::Read(QStringLiteral("Extension"), QString()), value);
    }

    void storeLivesUnderTheApplicationsName() {
        settings::Write(QStringLiteral("LastFolder"), QStringLiteral("/x"));
        const QSettings store(QStringLiteral("Marrowind"), QStringLiteral("Tessellink"));
        QVERIFY(store.fileName().endsWith(QStringLiteral("/Marrowind/Tessellink.conf")));
        QCOMPARE(store.value(QStringLiteral("Tessellink/LastFolder")).toString(),
                 QStringLiteral("/x"));
    }

    void aDamagedStoreIsWrittenWithoutAnError() {
        const QString file =
            QSettings(QStringLiteral("Marrowind"), QStringLiteral("Tessellink")).fileName();
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        static const char junk[] = "[Tessellink]\nExtension=flv\n[\x01\xff\xfe\x00\x80=\n";
        damaged.write(junk, sizeof junk - 1);
        damaged.close();
        settings::Write(QStringLiteral("LastFolder"), QStringLiteral("/written"));
        QCOMPARE(settings::Read(QStringLiteral("LastFolder"), QString()),
                 QStringLiteral("/written"));
    }

    void failedWriteThrowsAndLeavesTheStoreIntact() {
        settings::Write(QStringLiteral("LastFolder"), QStringLiteral("/kept"));
        const QString file =
            QSettings(QStringLiteral("Marrowind"), QStringLiteral("Tessellink")).fileName();
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray before = stored.readAll();
        stored.close();
        QVERIFY(before.contains("/kept"));

        // A folder where the store's file should be: no write can replace it.
        QTemporaryDir elsewhere;
        const QString moved = elsewhere.filePath(QStringLiteral("saved.conf"));
        QVERIFY(QFile::rename(file, moved));
        QVERIFY(QDir().mkpath(file));
        bool thrown = false;
        try {
            settings::Write(QStringLiteral("Text1"), QStringLiteral("/new"));
        } catch (const RuntimeError& error) {
            thrown = error.number() == err::kPathFileAccess;
        }
        QVERIFY(QDir(file).exists());
        QVERIFY(QDir(file).removeRecursively());
        QVERIFY(QFile::rename(moved, file));
        QVERIFY(thrown);

        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), before);
    }
};

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
