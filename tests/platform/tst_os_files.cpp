// The operating-system side of filling the list: folder listings (order, kinds, the
// errors the folder walk tells apart), attribute values, and what a drop carries.
#include "os/file_attributes.h"
#include "os/folder_listing.h"
#include "os/runtime_error.h"
#include "platform/dropped_files.h"
#include "tests/support/without_root_rights.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

using namespace tl;

namespace {

// Creates an empty file. A failed open counts as a test failure naming the path, but it only
// returns from this helper, so the calling test keeps going.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// The error number ListFolder threw, or 0 when it did not throw.
int listingError(const QString& folder) {
    // Only RuntimeError is caught, so any other exception still reaches the test. A successful
    // listing gives 0, which is why the checks below read 0 as "listed".
    try {
        ListFolder(folder);
    } catch (const RuntimeError& error) {
        return error.number();
    }
    return 0;
}

// Keeps ListFolder's order, so comparing these lists also checks the sort.
QStringList names(const std::vector<FolderEntry>& entries) {
    QStringList result;
    for (const FolderEntry& entry : entries)
        result.append(entry.name);
    return result;
}

} // namespace

class OsFilesTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString path(const QString& relative) const { return dir_.filePath(relative); }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        // dir_ lives as long as the test object, so every test shares it. Emptying and recreating
        // it here gives each test a fresh folder.
        QDir(dir_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(dir_.path()));
    }

    void namesComeInWindowsOrderWhateverTheCreationOrder() {
        // Upper-cased and compared code by code: "_" (0x5F) follows the capitals, so "aab"
        // precedes "a_b" and "Zeta" precedes "_x"; case-sensitive order would not.
        for (const char* name : {"_x", "b", "Zeta", "a_b", "aab", "A", ".hidden"})
            touch(path(QLatin1String(name)));
        // Traced: '.' (0x2E) sorts before 'A' (0x41). "A" is a prefix of "AAB", so it comes first.
        // 'B' (0x42) sorts before 'Z' (0x5A), so "b" precedes "Zeta".
        QCOMPARE(names(ListFolder(dir_.path())),
                 (QStringList{".hidden", "A", "aab", "a_b", "b", "Zeta", "_x"}));
    }

    void entriesSayWhatTheyAreAndLinksAreFollowed() {
#if defined(Q_OS_WIN)
        QSKIP("Windows makes symbolic links only with administrator rights, and a pipe cannot "
              "live in a folder there");
#else
        QVERIFY(QDir().mkpath(path("folder")));
        touch(path("file"));
        QVERIFY(QFile::link(path("folder"), path("link-to-folder")));
        QVERIFY(QFile::link(path("file"), path("link-to-file")));
        QVERIFY(QFile::link(path("gone"), path("link-to-nothing")));
        // A named pipe with owner read and write access. It is neither a file nor a folder, so it
        // is expected as Kind::Other.
        QCOMPARE(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);

        QMap<QString, FolderEntry::Kind> kinds;
        for (const FolderEntry& entry : ListFolder(dir_.path()))
            kinds.insert(entry.name, entry.kind);
        using Kind = FolderEntry::Kind;
        // Links report the kind of their target. The dangling link has no target to follow, so it
        // falls to Other, like the pipe.
        const QMap<QString, Kind> expected{{"file", Kind::File},
                                           {"folder", Kind::Folder},
                                           {"link-to-file", Kind::File},
                                           {"pipe", Kind::Other},
                                           {"link-to-folder", Kind::Folder},
                                           {"link-to-nothing", Kind::Other}};
        QCOMPARE(kinds, expected);
#endif
    }

    void failuresCarryTheNumbersTheWalkTellsApart() {
        touch(path("file"));
        // A missing path, a plain file and an empty string all give the same number. The walk
        // cannot tell these three apart, only "not a folder" from "not allowed".
        QCOMPARE(listingError(path("missing")), err::kPathNotFound);
        QCOMPARE(listingError(path("file")), err::kPathNotFound);
        QCOMPARE(listingError(QString()), err::kPathNotFound);
        QCOMPARE(listingError(dir_.path()), 0);

#if defined(Q_OS_WIN)
        // The checks above still run on Windows; only the permission case is skipped.
        QSKIP("a folder that may not be read needs access rules, which wine does not enforce");
#endif
        QVERIFY(QDir().mkpath(path("closed")));
        // Other users get read and search rights on the parent, so the unprivileged user can reach
        // "closed" and is refused only by that folder's own empty rights.
        QVERIFY(QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ExeOwner | QFile::ReadOther |
                                                       QFile::ExeOther));
        QVERIFY(QFile::setPermissions(path("closed"), {}));
        {
            // Root passes every permission check, so the refusal shows only while root rights are
            // dropped inside this scope.
            test::WithoutRootRights nobody;
            QCOMPARE(listingError(path("closed")), err::kPermissionDenied);
        }
        // Gives the owner its rights back so the next init can remove the folder.
        QVERIFY(QFile::setPermissions(path("closed"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

#if defined(Q_OS_WIN)
    void attributesAreTheOnesTheFileCarries() {
        QVERIFY(QDir().mkpath(path("folder")));
        touch(path("file"));
        const auto set = [&](const char* name, DWORD bits) {
            const QString native = QDir::toNativeSeparators(path(QLatin1String(name)));
            // SetFileAttributesW returns nonzero on success, so the lambda yields true when the
            // bits were set.
            return ::SetFileAttributesW(reinterpret_cast<const wchar_t*>(native.utf16()), bits) !=
                   0;
        };
        QVERIFY(kHasWindowsAttributes);
        QCOMPARE(FileAttributes(path("folder")) & attr::kDirectory, attr::kDirectory);
        QVERIFY(
            set("file", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
        QCOMPARE(FileAttributes(path("file")), attr::kHidden | attr::kSystem | attr::kArchive);
        // Wine reports every file as one to archive; Windows sets the bit on each change.
        QVERIFY(set("file", FILE_ATTRIBUTE_READONLY));
        QCOMPARE(FileAttributes(path("file")) & ~attr::kArchive, attr::kReadOnly);
        QVERIFY(set("file", FILE_ATTRIBUTE_NORMAL));
        // FILE_ATTRIBUTE_NORMAL clears the read-only bit set just before. Once the archive bit is
        // masked out, nothing is left.
        QCOMPARE(FileAttributes(path("file")) & ~attr::kArchive, 0);
        // Hidden entries are listed all the same; the walk decides what to do with them.
        QVERIFY(set("folder", FILE_ATTRIBUTE_HIDDEN));
        // The hidden folder still appears, next to the file, in the listing order.
        QCOMPARE(names(ListFolder(dir_.path())), (QStringList{"file", "folder"}));

        try {
            FileAttributes(path("missing"));
            QFAIL("no failure for a missing path");
        } catch (const RuntimeError& error) {
            QCOMPARE(error.number(), err::kFileNotFound);
        }
    }
#else
    void attributesGiveOnlyTheBitsLinuxHas() {
        QVERIFY(QDir().mkpath(path("folder")));
        touch(path("file"));
        touch(path(".dotfile")); // hidden by name in file managers, not by attribute
        // Of the attribute bits, a folder gets only kDirectory here. A dot name sets nothing, as
        // the next two checks show.
        QCOMPARE(FileAttributes(path("folder")), attr::kDirectory);
        QCOMPARE(FileAttributes(path("file")), 0);
        QCOMPARE(FileAttributes(path(".dotfile")), 0);
        // With the owner write right removed, the file reads back as kReadOnly.
        QVERIFY(QFile::setPermissions(path("file"), QFile::ReadOwner));
        QCOMPARE(FileAttributes(path("file")), attr::kReadOnly);

        try {
            FileAttributes(path("missing"));
            QFAIL("no failure for a missing path");
        } catch (const RuntimeError& error) {
            QCOMPARE(error.number(), err::kFileNotFound);
        }
    }
#endif

    void dropsOfFilesGiveTheirPathsInOrder() {
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile("/videos/b.flv"), QUrl::fromLocalFile("/videos/a b"),
                       QUrl::fromLocalFile("/videos/é#1.flv")});
        QVERIFY(OffersFileList(files));
        QStringList expected{"/videos/b.flv", "/videos/a b", "/videos/é#1.flv"};
        for (QString& path : expected)
            path = QDir::toNativeSeparators(path);
        // Expected paths are turned into native separators first. The drop must keep the URL order
        // and decode spaces, '#' and accented letters.
        QCOMPARE(DroppedFiles(files), expected);
    }

    void dropsOfAnythingElseAreNoFileList() {
        QMimeData text;
        text.setText(QStringLiteral("/videos/a.flv"));
        QMimeData web;
        web.setUrls({QUrl(QStringLiteral("https://example.org/a.flv"))});
        QMimeData mixed;
        mixed.setUrls({QUrl::fromLocalFile("/videos/a.flv"),
                       QUrl(QStringLiteral("https://example.org/a.flv"))});
        QMimeData empty;
        // Plain text, a web URL, a mix with a single non-local URL, and no data are all rejected.
        // For each, no paths come back either.
        for (const QMimeData* data : {&text, &web, &mixed, &empty}) {
            QVERIFY(!OffersFileList(*data));
            QVERIFY(DroppedFiles(*data).isEmpty());
        }
    }
};

QTEST_MAIN(OsFilesTest)
#include "tst_os_files.moc"
