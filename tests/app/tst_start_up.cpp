// The program as started from the command line, by the desktop's "Open with" or a file
// manager: the files it is given become the list's rows in their order, whatever their names,
// and the window tells the desktop the entry it belongs to.
#include "tests/support/settings_store.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What start_up_child printed: its values by name, in their order.
QMultiMap<QString, QString> StartUp(const QStringList& arguments, const QString& folder) {
    QProcess child;
    child.setWorkingDirectory(folder);
    child.start(QStringLiteral(TESSELLINK_START_UP_CHILD), arguments);
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
        qWarning() << "start_up_child:" << child.readAllStandardError();
        return {};
    }
    QMultiMap<QString, QString> printed;
    const QStringList lines =
        QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    // QMultiMap::values gives the latest first; the rows are wanted in their order.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const qsizetype colon = line->indexOf(QLatin1String(": "));
        if (colon > 0)
            printed.insert(line->left(colon), line->mid(colon + 2).remove(QLatin1Char('\r')));
    }
    return printed;
}

} // namespace

class StartUpTest : public QObject {
    Q_OBJECT
private slots:
    void init() { tl::test::ClearSettingsStore(); }

    void filesOnTheCommandLineBecomeRowsInTheirOrder() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Named as the shell hands them over: letters outside any narrow code page, spaces
        // and the command interpreter's operators, a path relative to the current folder, and
        // a file that was deleted in between, which is left out.
        const QStringList names = {QStringLiteral("z Ωmega 日本.flv"),
                                   QStringLiteral("it's & (x) %PATH%.flv"),
                                   QStringLiteral("a.flv")};
        for (const QString& name : names) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QStringList arguments = {QDir::toNativeSeparators(folder.filePath(names[0])),
                                       folder.filePath(QStringLiteral("gone.flv")), names[1],
                                       QDir::toNativeSeparators(folder.filePath(names[2]))};
        QStringList expected;
        for (const QString& name : names)
            expected.append(QDir::toNativeSeparators(folder.filePath(name)));
        QCOMPARE(StartUp(arguments, folder.path()).values(QStringLiteral("row")), expected);
    }

    void withoutFilesTheListStartsEmpty() {
        QTemporaryDir folder;
        const auto printed = StartUp({}, folder.path());
        QVERIFY(printed.contains(QStringLiteral("application")));
        QCOMPARE(printed.values(QStringLiteral("row")), QStringList());
    }

#if !defined(Q_OS_WIN)
    // The desktop ties a window to the entry whose name its program gives (Wayland) or whose
    // StartupWMClass is its window class, the application name (X11).
    void theDesktopKnowsTheWindowByItsEntry() {
        QTemporaryDir folder;
        const auto printed = StartUp({}, folder.path());
        const QString entryName = printed.value(QStringLiteral("desktop file"));
        QVERIFY(!entryName.isEmpty());
        QFile entry(QStringLiteral(TESSELLINK_SOURCE_DIR "/app/linux/") + entryName +
                    QLatin1String(".desktop"));
        QVERIFY2(entry.open(QIODevice::ReadOnly), qPrintable(entry.fileName()));
        const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QLatin1String("StartupWMClass=") +
                               printed.value(QStringLiteral("application"))));
    }
#endif
};

QTEST_GUILESS_MAIN(StartUpTest)
#include "tst_start_up.moc"
