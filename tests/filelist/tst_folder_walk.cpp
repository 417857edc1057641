// The folder walk and the file listing that "Add All FLV Files In Folder" and drops rest
// on: breadth-first order, the folders left out, the silent removal of unreadable ones,
// wildcard matching, and the names the walk keeps away from.
#include "filelist/folder_files.h"
#include "filelist/folder_walk.h"
#include "filelist/unsafe_characters.h"
#include "fsutil/path.h"
#include "shell/error_report.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/without_root_rights.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

using namespace tl;
using test::ScriptedPlatform;

namespace {

constexpr auto kOpen =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;

void touch(const QString& path) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

} // namespace

class FolderWalkTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    ScriptedPlatform platform_;

    // A folder of the tree (given with '/') as the walk writes it: with the system's separators
    // and a trailing one.
    QString folder(const QString& relative = {}) const {
        return QDir::toNativeSeparators(dir_.path()) + kPathSeparator +
               (relative.isEmpty() ? QString()
                                   : QDir::toNativeSeparators(relative) + kPathSeparator);
    }
    void makeFolders(std::initializer_list<const char*> relatives) {
        for (const char* relative : relatives)
            QVERIFY(QDir(dir_.path()).mkpath(QString::fromUtf8(relative)));
    }
    FolderQueue walk(const QString& start) {
        FolderQueue queue{start};
        GetSubDirectories2016(platform_, queue, true);
        return queue;
    }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        QDir(dir_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(dir_.path()));
        platform_ = ScriptedPlatform();
    }

    void cleanup() { QVERIFY(platform_.messages.empty()); }

    void walksBreadthFirstByParentInNameOrder() {
        // Made in reverse so that no creation order can pass for the name order.
        makeFolders({"R/B/B1", "R/A/A2", "R/A/A1"});
        QCOMPARE(walk(folder("R")),
                 (FolderQueue{folder("R"), folder("R/A"), folder("R/B"), folder("R/A/A1"),
                              folder("R/A/A2"), folder("R/B/B1")}));
    }

    void withoutRecursionTakesOneLevel() {
        makeFolders({"R/A/A1", "R/B"});
        FolderQueue queue{folder("R")};
        GetSubDirectories2016(platform_, queue, false);
        QCOMPARE(queue, (FolderQueue{folder("R"), folder("R/A"), folder("R/B")}));
    }

    void leavesOutUnsafeNamesWithTheirSubtrees() {
        makeFolders({"R/ok/below", "R/.dot/below", "R/c1\u0085/below", "R/del\u007f/below",
                     "R/日本 Ωmega/below", "R/it’s – €/below"});
#if !defined(Q_OS_WIN) // Windows forbids these names
        makeFolders({"R/why?/below", "R/tab\t/below"});
        // A name that is no UTF-8 reaches the walk with a replacement character, which names
        // nothing the system can open.
        const QByteArray notUtf8 = QFile::encodeName(folder("R")) + "\xff";
        QVERIFY(::mkdir(notUtf8, 0755) == 0 && ::mkdir(notUtf8 + "/below", 0755) == 0);
#endif
        // A dot does not hide a folder. Characters outside a narrow code page, and those it codes
        // from 127 to 159 (the dash, the apostrophe and the euro sign in code page 1252), are
        // walked on every system.
        QCOMPARE(
            walk(folder("R")),
            (FolderQueue{folder("R"), folder("R/.dot"), folder("R/it’s – €"), folder("R/ok"),
                         folder("R/日本 Ωmega"), folder("R/.dot/below"), folder("R/it’s – €/below"),
                         folder("R/ok/below"), folder("R/日本 Ωmega/below")}));
    }

#if defined(Q_OS_WIN)
    // The recycle bin and its kind are hidden system folders; a folder that is only one of the
    // two is walked.
    void leavesOutHiddenSystemFoldersWithTheirSubtrees() {
        makeFolders({"R/bin/below", "R/hidden/below", "R/system/below"});
        const auto set = [&](const char* relative, DWORD bits) {
            const QString native = QDir::toNativeSeparators(dir_.filePath(QLatin1String(relative)));
            QVERIFY(::SetFileAttributesW(reinterpret_cast<const wchar_t*>(native.utf16()), bits));
        };
        set("R/bin", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        set("R/hidden", FILE_ATTRIBUTE_HIDDEN);
        set("R/system", FILE_ATTRIBUTE_SYSTEM);
        QCOMPARE(walk(folder("R")),
                 (FolderQueue{folder("R"), folder("R/hidden"), folder("R/system"),
                              folder("R/hidden/below"), folder("R/system/below")}));
    }
#endif

    void followsLinksExceptBackUpTheTree() {
#if defined(Q_OS_WIN)
        QSKIP("Windows makes symbolic links only with administrator rights");
#endif
        makeFolders({"R/A/A1", "R/B"});
        QVERIFY(QFile::link("..", dir_.filePath("R/A/up")));         // back to R
        QVERIFY(QFile::link(".", dir_.filePath("R/A/self")));        // A itself
        QVERIFY(QFile::link(dir_.path(), dir_.filePath("R/B/top"))); // like Wine's "z:" to "/"
        QVERIFY(QFile::link("A/A1", dir_.filePath("R/sideways")));   // elsewhere: followed
        QCOMPARE(walk(folder("R")), (FolderQueue{folder("R"), folder("R/A"), folder("R/B"),
                                                 folder("R/sideways"), folder("R/A/A1")}));
    }

    void doesNotLookIntoPathsOf260CharactersOrMore() {
        // The start folder's own length differs between machines: fill up to the limit.
        const QString r = folder("R");
        const qsizetype room = 260 - r.size() - 1; // what "R/<long>/" may add and stay short
        QVERIFY(room > 10);
        const QString shortEnough = QString(room - 1, u'a');
        const QString tooLong = QString(room, u'b');
        QVERIFY(QDir(dir_.path()).mkpath("R/" + shortEnough + "/x"));
        QVERIFY(QDir(dir_.path()).mkpath("R/" + tooLong + "/y"));
        QCOMPARE(folder("R/" + shortEnough).size(), 259);
        QCOMPARE(walk(r), (FolderQueue{r, folder("R/" + shortEnough), folder("R/" + tooLong),
                                       folder("R/" + shortEnough + "/x")}));
    }

    void dropsUnreadableFoldersSilentlyAndGoesOn() {
#if defined(Q_OS_WIN)
        QSKIP("a folder that may not be read needs access rules, which wine does not enforce");
#endif
        makeFolders({"R/A/A1", "R/B/B1", "R/C/C1", "R/D"});
        for (const char* relative : {"", "R", "R/A", "R/B", "R/C", "R/D", "R/C/C1"})
            QVERIFY(QFile::setPermissions(dir_.filePath(QLatin1String(relative)), kOpen));
        QVERIFY(QFile::setPermissions(dir_.filePath("R/A"), {}));
        QVERIFY(QFile::setPermissions(dir_.filePath("R/C"), {}));
        const QString r = folder("R");
        FolderQueue queue;
        {
            test::WithoutRootRights nobody;
            queue = walk(r);
        }
        for (const char* relative : {"R/A", "R/C"})
            QVERIFY(QFile::setPermissions(dir_.filePath(QLatin1String(relative)), kOpen));
        QCOMPARE(queue, (FolderQueue{r, folder("R/B"), folder("R/D"), folder("R/B/B1")}));
    }

    void anUnreadableStartFolderLeavesTheQueueEmpty() {
#if defined(Q_OS_WIN)
        QSKIP("a folder that may not be read needs access rules, which wine does not enforce");
#endif
        makeFolders({"R/A"});
        QVERIFY(QFile::setPermissions(dir_.path(), kOpen));
        QVERIFY(QFile::setPermissions(dir_.filePath("R"), {}));
        FolderQueue queue;
        {
            test::WithoutRootRights nobody;
            queue = walk(folder("R"));
        }
        QVERIFY(QFile::setPermissions(dir_.filePath("R"), kOpen));
        QCOMPARE(queue, FolderQueue());
    }

    void keepsAMissingStartFolderAndFindsNothingBelow() {
        const QString missing = folder("missing");
        QCOMPARE(walk(missing), FolderQueue{missing});
    }

    void folderFilesMatchLikeAWindowsSearch_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("expected");
        // In the folder: a.flv B.FLV c.Flv d.flv.bak e.txt noext .hidden.flv ~$lock.flv
        // part1.flv part12.flv, a folder "dir.flv" and a link to a.flv.
        QTest::newRow("extension, any case")
            << "*.flv" << QStringList{".hidden.flv", "a.flv",     "B.FLV",      "c.Flv",
                                      "link.flv",    "part1.flv", "part12.flv", "~$lock.flv"};
        QTest::newRow("capital pattern")
            << "*.FLV" << QStringList{".hidden.flv", "a.flv",     "B.FLV",      "c.Flv",
                                      "link.flv",    "part1.flv", "part12.flv", "~$lock.flv"};
        QTest::newRow("star-dot-star takes names without a dot")
            << "*.*"
            << QStringList{".hidden.flv", "a.flv", "B.FLV",     "c.Flv",      "d.flv.bak", "e.txt",
                           "link.flv",    "noext", "part1.flv", "part12.flv", "~$lock.flv"};
        QTest::newRow("question mark is one character") << "part?.flv" << QStringList{"part1.flv"};
        QTest::newRow("leading dot as typed") << "*..flv" << QStringList{};
        QTest::newRow("nothing matches") << "*.mp4" << QStringList{};
    }

    void folderFilesMatchLikeAWindowsSearch() {
        QFETCH(QString, pattern);
        QFETCH(QStringList, expected);
        for (const char* name : {"a.flv", "B.FLV", "c.Flv", "d.flv.bak", "e.txt", "noext",
                                 ".hidden.flv", "~$lock.flv", "part1.flv", "part12.flv"})
            touch(dir_.filePath(QLatin1String(name)));
        makeFolders({"dir.flv"});
#if defined(Q_OS_WIN)
        // Windows makes symbolic links only with administrator rights.
        expected.removeAll(QStringLiteral("link.flv"));
#else
        QVERIFY(QFile::link(dir_.filePath("a.flv"), dir_.filePath("link.flv")));
        QVERIFY(QFile::link(dir_.filePath("gone.flv"), dir_.filePath("broken.flv")));
#endif
        QCOMPARE(GetFolderFiles(QDir::toNativeSeparators(dir_.path()), pattern), expected);
    }

    void folderFilesTakeAllOf130AndAFolderWithTrailingSeparator() {
        QStringList expected;
        for (int i = 0; i < 130; ++i) {
            const QString name = QStringLiteral("clip%1.flv").arg(i, 3, 10, QLatin1Char('0'));
            touch(dir_.filePath(name));
            expected.append(name);
        }
        QCOMPARE(GetFolderFiles(folder(), QStringLiteral("*.flv")), expected);
        QCOMPARE(GetFolderFiles(folder("missing"), QStringLiteral("*.*")), QStringList());
    }

    void unsafeCharacters_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("unsafe");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("plain") << "Holiday 2021 (part 1)" << false;
        QTest::newRow("question mark") << "what?" << true;
        QTest::newRow("control character") << "a\u0001b" << true;
        QTest::newRow("tab") << "a\tb" << true;
        QTest::newRow("code 31") << "a\u001f" << true;
        QTest::newRow("delete, 127") << "a\u007f" << true;
        QTest::newRow("128") << "\u0080" << true;
        QTest::newRow("159") << "\u009f" << true;
        QTest::newRow("160, no-break space") << "a\u00a0b" << false;
        QTest::newRow("accented letters") << "Vidéos été" << false;
        // Each character counts by its own code, whatever a narrow code page would make of it.
        QTest::newRow("CJK") << "日本の動画" << false;
        QTest::newRow("Greek") << "Ωmega" << false;
        QTest::newRow("outside the basic plane") << "clip \U0001F3AC" << false;
        QTest::newRow("codes 127 to 159 in code page 1252") << "it’s – “€” Ÿ" << false;
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << true;
    }

    void unsafeCharacters() {
        QFETCH(QString, name);
        QFETCH(bool, unsafe);
        QCOMPARE(HasUnsafeCharacters(name), unsafe);
    }
};

QTEST_MAIN(FolderWalkTest)
#include "tst_folder_walk.moc"
