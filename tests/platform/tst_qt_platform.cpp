// The Qt platform layer's answers that come from the user's environment.
#include "platform/qt_platform.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace tl;

class QtPlatformTest : public QObject {
    Q_OBJECT
private slots:
    // Results go to the Desktop; a home without one (common on Linux) takes them itself, so
    // the first join does not fail on a folder that does not exist.
    void desktopIsTheDesktopWhenItExistsElseHome() {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        QtPlatform platform;

        const QString withoutDesktop = platform.desktopLocation();
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Desktop")));
        const QString withDesktop = platform.desktopLocation();
        qputenv("HOME", oldHome);

        QCOMPARE(withoutDesktop, QDir::toNativeSeparators(home.path()));
        QCOMPARE(withDesktop, QDir::toNativeSeparators(home.filePath(QStringLiteral("Desktop"))));
    }
};

QTEST_MAIN(QtPlatformTest)
#include "tst_qt_platform.moc"
