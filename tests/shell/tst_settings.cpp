// The settings store: defaults for missing keys only, exact round trips, and a failed
// write that leaves stored values alone.
#include "os/runtime_error.h"
#include "shell/settings.h"
#include "tests/support/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function, so no value written by one test leaks into the next.
    void init() { test::ClearSettingsStore(); }

    // Each row pairs a key the program reads with the fallback it passes; with the store cleared,
    // the fallback must come back unchanged.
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
        // Writing a null string stores an empty value, and an empty stored value is returned as it
        // is instead of being replaced by the fallback.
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
        // The same 255 codes that the sample-list scrambling can produce, so a scrambled list
        // survives the store.
        QString scrambled;
        for (int code = 1; code <= 255; ++code)
            scrambled += QChar(code);
        QTest::newRow("every code 1 to 255") << scrambled;
        QTest::newRow("separators") << "a|b;c=d[e]#f";
    }
    void valuesRoundTripExactly() {
        QFETCH(QString, value);
        // One key carries every row; each row overwrites the value the row before it left.
        settings::Write(QStringLiteral("Extension"), value);
        QCOMPARE(settings::Read(QStringLiteral("Extension"), QString()), value);
    }

    // Written and read by another program, as an earlier version of this one did.
    void storeLivesWhereThisSystemKeepsSettings() {
#if defined(Q_OS_WIN)
        // On Windows the store is a registry key under the current user, opened here directly and
        // not through the program's settings code.
        QSettings store(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Marrowind"),
            QSettings::NativeFormat);
#else
        // Elsewhere the store is the file that QSettings picks for an organisation and application
        // name, ending in a folder named after the first and a .conf file named after the second.
        QSettings store(QStringLiteral("Marrowind"), QStringLiteral("Tessellink"));
        QVERIFY(store.fileName().endsWith(QStringLiteral("/Marrowind/Tessellink.conf")));
#endif
        // Keys sit in a group named after the application, which is where settings::Read looks.
        store.setValue(QStringLiteral("Tessellink/Extension"), QStringLiteral("txt"));
        // sync writes the value out, so settings::Read, which opens a store of its own, finds it.
        store.sync();
        QCOMPARE(settings::Read(QStringLiteral("Extension"), QStringLiteral("flv")),
                 QStringLiteral("txt"));

        settings::Write(QStringLiteral("LastFolder"), QStringLiteral("C:\\Ωmega 日本\\"));
        // sync here also rereads what settings::Write stored meanwhile, so the value read next is
        // the one the program wrote.
        store.sync();
        QCOMPARE(store.value(QStringLiteral("Tessellink/LastFolder")).toString(),
                 QStringLiteral("C:\\Ωmega 日本\\"));
#if defined(Q_OS_WIN)
        // As the system's own registry tool sees it: a string value under the section's key.
        QProcess reg;
        // The registry tool is asked for one named value under the section's key, which must exist
        // as a string value.
        reg.start(
            QStringLiteral("reg.exe"),
            {QStringLiteral("query"),
             QStringLiteral("HKCU\\Software\\VB and VBA Program Settings\\Marrowind\\Tessellink"),
             QStringLiteral("/v"), QStringLiteral("Extension")});
        QVERIFY(reg.waitForFinished(60000));
        // The tool writes its output in the system's local code page.
        const QString listed = QString::fromLocal8Bit(reg.readAllStandardOutput());
        // The value's name, its type and its data appear on one line, separated by blanks.
        QVERIFY2(listed.contains(QRegularExpression(QStringLiteral("Extension\\s+REG_SZ\\s+txt"))),
                 qPrintable(listed));

        // And what another program put there is read at once: nothing is kept from before.
        QProcess add;
        // /f replaces the value without asking, so the command never waits for an answer.
        add.start(
            QStringLiteral("reg.exe"),
            {QStringLiteral("add"),
             QStringLiteral("HKCU\\Software\\VB and VBA Program Settings\\Marrowind\\Tessellink"),
             QStringLiteral("/v"), QStringLiteral("LastFolder"), QStringLiteral("/t"),
             QStringLiteral("REG_SZ"), QStringLiteral("/d"), QStringLiteral("D:\\Ωmega 日本"),
             QStringLiteral("/f")});
        QVERIFY(add.waitForFinished(60000));
        QCOMPARE(add.exitCode(), 0);
        // The value another program just wrote must come back, so settings::Read cannot be
        // answering from anything kept since earlier.
        QCOMPARE(settings::Read(QStringLiteral("LastFolder"), QString()),
                 QStringLiteral("D:\\Ωmega 日本"));
#endif
    }

    void aDamagedStoreIsWrittenWithoutAnError() {
#if defined(Q_OS_WIN)
        QSKIP("the registry has no file to damage");
#endif
        // The same organisation and application names give the same file the program's settings
        // code uses.
        const QString file =
            QSettings(QStringLiteral("Marrowind"), QStringLiteral("Tessellink")).fileName();
        // On a first start the store's folder may not exist yet.
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        static const char junk[] = "[Tessellink]\nExtension=flv\n[\x01\xff\xfe\x00\x80=\n";
        // The length drops only the string's closing NUL; the NUL inside the broken section header
        // is written as well.
        damaged.write(junk, sizeof junk - 1);
        damaged.close();
        settings::Write(QStringLiteral("LastFolder"), QStringLiteral("/written"));
        QCOMPARE(settings::Read(QStringLiteral("LastFolder"), QString()),
                 QStringLiteral("/written"));
    }

    void failedWriteThrowsAndLeavesTheStoreIntact() {
#if defined(Q_OS_WIN)
        QSKIP("a write to the registry fails only for a key without write rights, which wine does "
              "not enforce");
#endif
        // The write creates the store's file, which the test then takes as its reference.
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
        // The file is kept aside so it can be put back unchanged after the write.
        QVERIFY(QFile::rename(file, moved));
        // A folder at the file's path leaves the write nothing it can replace.
        QVERIFY(QDir().mkpath(file));
        bool thrown = false;
        try {
            // Only a RuntimeError with the path and file access number counts; any other exception
            // leaves the test function and fails it.
            settings::Write(QStringLiteral("Text1"), QStringLiteral("/new"));
        } catch (const RuntimeError& error) {
            thrown = error.number() == err::kPathFileAccess;
        }
        // The folder and file are put back before thrown is checked, because a failing QVERIFY
        // returns at once and would leave later tests a store whose file is a folder.
        QVERIFY(QDir(file).exists());
        QVERIFY(QDir(file).removeRecursively());
        QVERIFY(QFile::rename(moved, file));
        QVERIFY(thrown);

        QVERIFY(stored.open(QIODevice::ReadOnly));
        // The stored bytes match those before the failed write exactly.
        QCOMPARE(stored.readAll(), before);
    }
};

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
