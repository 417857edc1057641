// The Qt platform layer's answers that come from the user's environment and its dialogs.
#include "platform/qt_platform.h"

#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace tl;

namespace {

// Acts on the folder dialog once it is open.
void whenTheDialogOpens(std::function<void(QFileDialog&)> act) {
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            whenTheDialogOpens(act); // not open yet
            return;
        }
        act(*dialog);
    });
}

} // namespace

class QtPlatformTest : public QObject {
    Q_OBJECT
private slots:
    // Results go to the Desktop; a home without one (common on Linux) takes them itself, so
    // the first join does not fail on a folder that does not exist.
    void desktopIsTheDesktopWhenItExistsElseHome() {
#if defined(Q_OS_WIN)
        // Where the shell itself records the user's Desktop.
        const QSettings shellFolders(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                           "Explorer\\Shell Folders"),
            QSettings::NativeFormat);
        const QString recorded = shellFolders.value(QStringLiteral("Desktop")).toString();
        if (recorded.isEmpty())
            QSKIP("the shell has not recorded the Desktop folder of this user");
        const QString desktop = QtPlatform().desktopLocation();
        QCOMPARE(desktop.toLower(), recorded.toLower());
        QVERIFY2(!desktop.contains(u'/'), qPrintable(desktop));
#else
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
#endif
    }

    // The folder dialog opens on the start folder with the prompt, and gives the chosen folder
    // as this system writes paths, names outside the narrow code page included; cancelled, it
    // gives nothing.
    void folderDialogGivesTheChosenFolderInTheSystemsForm() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("start/日本 Ωmega")));
        const QString start = QDir::toNativeSeparators(dir.filePath(QStringLiteral("start")));
        const QString chosen = QDir(dir.filePath(QStringLiteral("start"))).filePath("日本 Ωmega");
        QtPlatform platform;

        QString openedOn;
        QString title;
        whenTheDialogOpens([&](QFileDialog& dialog) {
            openedOn = dialog.directory().absolutePath();
            title = dialog.windowTitle();
            dialog.setDirectory(chosen);
            static_cast<QDialog&>(dialog).accept(); // as the OK button does
        });
        const QString answer =
            platform.browseForFolder(nullptr, QStringLiteral("Please select folder:"), start);
        QCOMPARE(QDir::toNativeSeparators(openedOn), start);
        QCOMPARE(title, QStringLiteral("Please select folder:"));
        QCOMPARE(answer, QDir::toNativeSeparators(chosen));

        whenTheDialogOpens([](QFileDialog& dialog) { dialog.reject(); });
        QCOMPARE(platform.browseForFolder(nullptr, QStringLiteral("Please select folder:"), start),
                 QString());
    }
};

QTEST_MAIN(QtPlatformTest)
#include "tst_qt_platform.moc"
