/*
 * Tests RemoveFile, CopyFileTo and MoveFileTo in a temporary folder, mostly with a source of noise
 * that is 2 MiB and 13 bytes long, copied into the "out" subfolder. Most copy tests run once for
 * each CopyDurability, so the on-disk and cached ways must give the same results. The cases cover
 * replacing a destination, copying onto itself, refusals that must leave every file and folder as
 * it was, failed and stopped writes, the permissions and Windows attributes of the result, odd
 * names, long paths, and moves within and across file systems.
 */
#include "fsutil/exists.h"
#include "fsutil/file_ops.h"
#include "fsutil/path.h"
#include "os/file_attributes.h"
#include "temp_folder.h"
#include "tests/support/under_wine.h"
#include "tests/support/without_root_rights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/resource.h>
#endif
#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace tl {
namespace {

using namespace Qt::StringLiterals;

// These tests run without an event loop: nothing needs to happen during a yield.
const Yield kNoTurn = [] {};

using RemoveFileTests = test::TempFolder;

// The read-only file must go too, so lacking the write right must not keep a file from being
// removed.
TEST_F(RemoveFileTests, DeletesFilesReadOnlyOrNot) {
    Write(Path(u"plain.flv"_s), "p");
    Write(Path(u"readonly.flv"_s), "r");
    ASSERT_TRUE(QFile::setPermissions(Path(u"readonly.flv"_s), QFile::ReadOwner));
    RemoveFile(Path(u"plain.flv"_s), kNoTurn);
    RemoveFile(Path(u"readonly.flv"_s), kNoTurn);
    EXPECT_EQ(Entries(), QStringList());
}

TEST_F(RemoveFileTests, LeavesMissingFilesAndFoldersAlone) {
    MakeFolder(u"sub"_s);
    const QFile::Permissions folderPermissions = QFileInfo(Path(u"sub"_s)).permissions();
    RemoveFile(Path(u"missing.flv"_s), kNoTurn);
    // A folder passed to RemoveFile is left in place with its permissions unchanged, as the check
    // below shows.
    RemoveFile(Path(u"sub"_s), kNoTurn);
    EXPECT_EQ(Entries(), QStringList{u"sub"_s});
    EXPECT_EQ(QFileInfo(Path(u"sub"_s)).permissions(), folderPermissions);
}

TEST_F(RemoveFileTests, YieldsOnceBeforeDeleting) {
    const QString path = Path(u"a.flv"_s);
    Write(path, "a");
    std::vector<bool> existedAtYield;
    // The callback records whether the file still existed when it was called; exactly one true
    // means one yield, made before the delete.
    RemoveFile(path, [&] { existedAtYield.push_back(FileExists(path)); });
    EXPECT_EQ(existedAtYield, std::vector<bool>{true});
    EXPECT_FALSE(FileExists(path));
}

class CopyFileToTests : public test::TempFolder {
protected:
    // Every test starts with an empty "out" folder and with a.flv holding content_.
    void SetUp() override {
        TempFolder::SetUp();
        MakeFolder(u"out"_s);
        Write(Path(u"a.flv"_s), content_);
    }

    QString Source() const { return Path(u"a.flv"_s); }
    QString Destination() const { return Path(u"out"_s) + kPathSeparator + u"b.flv"_s; }

    // Odd sizes and non-repeating bytes show a short or misplaced copy.
    const QByteArray content_ = test::Noise((2 << 20) + 13);
};

// Both ways of copying keep the same promises; only the wait for the disk differs.
const CopyDurability kDurabilities[] = {CopyDurability::OnDisk, CopyDurability::Cached};

TEST_F(CopyFileToTests, CopiesIntoAnExistingFolder) {
    for (const CopyDurability durability : kDurabilities) {
        SCOPED_TRACE(static_cast<int>(durability));
        // The previous pass's copy is removed first, so each pass copies into a folder that has no
        // b.flv.
        RemoveFile(Destination(), kNoTurn);
        EXPECT_TRUE(CopyFileTo(Source(), Destination(), durability));
        EXPECT_EQ(Read(Destination()), content_);
        EXPECT_EQ(Entries(u"out"_s), QStringList{u"b.flv"_s});
        EXPECT_EQ(Read(Source()), content_);
    }
}

TEST_F(CopyFileToTests, ReplacesALongerDestinationCompletely) {
    for (const CopyDurability durability : kDurabilities) {
        SCOPED_TRACE(static_cast<int>(durability));
        // A destination twice as long as the source shows whether the copy truncates the old file
        // instead of only writing over its start.
        Write(Destination(), test::Noise(content_.size() * 2));
        EXPECT_TRUE(CopyFileTo(Source(), Destination(), durability));
        EXPECT_EQ(Read(Destination()), content_);
        EXPECT_EQ(Entries(u"out"_s), QStringList{u"b.flv"_s});
    }
}

#if defined(Q_OS_UNIX)
// A new copy is as readable as any new file; a replaced one keeps what its owner gave it.
TEST_F(CopyFileToTests, PermissionsAreThoseOfANewFileOrOfTheReplacedOne) {
    const QString plain = Path(u"plain"_s);
    Write(plain, "p");
    // A file just written by the test shows which permissions a new file gets here, and a new copy
    // must match them.
    const QFile::Permissions usual = QFileInfo(plain).permissions();
    const QString kept = Path(u"out"_s) + kPathSeparator + u"kept.flv"_s;
    Write(kept, "old");
    const QFile::Permissions narrow = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(kept, narrow));
    for (const CopyDurability durability : kDurabilities) {
        SCOPED_TRACE(static_cast<int>(durability));
        RemoveFile(Destination(), kNoTurn);
        ASSERT_TRUE(CopyFileTo(Source(), Destination(), durability));
        EXPECT_EQ(QFileInfo(Destination()).permissions(), usual);
        ASSERT_TRUE(CopyFileTo(Source(), kept, durability));
        // The "User" bits tell what we may do, not what the file says.
        const QFile::Permissions ours = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        // Masking out the User bits leaves the owner, group and other bits, which must stay those
        // set on the old file.
        EXPECT_EQ(QFileInfo(kept).permissions() & ~ours, narrow);
    }
}
#endif

TEST_F(CopyFileToTests, CleansDoubledSeparatorsInBothPaths) {
    // Two separators in a row; CopyFileTo must still reach out/b.flv, which Destination() names
    // with a single separator.
    const QString doubled = QString(2, kPathSeparator);
    const QString source = Path(u""_s) + kPathSeparator + u"a.flv"_s;
    const QString destination = Path(u"out"_s) + doubled + u"b.flv"_s;
    EXPECT_TRUE(CopyFileTo(source, destination));
    EXPECT_EQ(Read(Destination()), content_);
}

TEST_F(CopyFileToTests, CopyOntoItselfKeepsTheFile) {
    for (const CopyDurability durability : kDurabilities) {
        SCOPED_TRACE(static_cast<int>(durability));
        EXPECT_TRUE(CopyFileTo(Source(), Source(), durability));
        EXPECT_EQ(Read(Source()), content_);
        // Copying a file onto itself must succeed without truncating it or leaving a temporary
        // file beside it.
        EXPECT_EQ(Entries(), (QStringList{u"a.flv"_s, u"out"_s}));
    }
}

struct NoCopyCase {
    const char* why;
    QString source;
    QString destination;
};

TEST_F(CopyFileToTests, CopiesNothingWithoutASourceFileOrADestinationFolder) {
    Write(Destination(), "old");
    MakeFolder(u"folder.flv"_s);
    // A bare name has no folder: it must not land in the working folder.
    const QString savedCurrent = QDir::currentPath();
    // With the working folder set to out, a bare destination name would land beside b.flv, where
    // the entry checks below would see it.
    ASSERT_TRUE(QDir::setCurrent(Path(u"out"_s)));
    const QString sep(kPathSeparator);
    const std::vector<NoCopyCase> cases = {
        {"missing source", Path(u"missing.flv"_s), Destination()},
        {"source is a folder", Path(u"folder.flv"_s), Destination()},
        {"pattern as source", Path(u"*.flv"_s), Destination()},
        {"missing folder", Source(), Path(u"nowhere"_s) + sep + u"b.flv"_s},
        {"bare destination name", Source(), u"bare.flv"_s},
        {"empty source", u""_s, Destination()},
        {"blank source", u"   "_s, Destination()},
        {"empty destination", Source(), u""_s},
        {"blank destination", Source(), u"  "_s},
    };
    for (const CopyDurability durability : kDurabilities) {
        for (const NoCopyCase& c : cases) {
            SCOPED_TRACE(c.why);
            EXPECT_FALSE(CopyFileTo(c.source, c.destination, durability));
            // After every refused case, the old destination and the exact contents of both folders
            // must be unchanged.
            EXPECT_EQ(Read(Destination()), "old");
            EXPECT_EQ(Entries(), (QStringList{u"a.flv"_s, u"folder.flv"_s, u"out"_s}));
            EXPECT_EQ(Entries(u"out"_s), QStringList{u"b.flv"_s});
        }
    }
    // Restores the working folder, which is process-wide and would otherwise carry over into later
    // tests.
    QDir::setCurrent(savedCurrent);
}

TEST_F(CopyFileToTests, DestinationThatIsAFolderStaysAsItIs) {
    // b.flv is made a folder with a file inside it, so a copy that removed or renamed over it
    // would show in the entry lists.
    MakeFolder(u"out/b.flv"_s);
    Write(Destination() + kPathSeparator + u"inside"_s, "i");
    for (const CopyDurability durability : kDurabilities) {
        EXPECT_FALSE(CopyFileTo(Source(), Destination(), durability));
        EXPECT_TRUE(FolderExists(Destination()));
        EXPECT_EQ(Entries(u"out"_s), QStringList{u"b.flv"_s});
        EXPECT_EQ(Entries(u"out/b.flv"_s), QStringList{u"inside"_s});
    }
}

#if defined(Q_OS_UNIX)
// A file-size limit makes writes fail part-way, as a full disk does, even for root.
TEST_F(CopyFileToTests, FailedWriteKeepsTheOldDestinationAndLeavesNothingBehind) {
    Write(Destination(), "old");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The limit is half the source size, so the copy fails part-way through its writes.
    const rlimit limited{static_cast<rlim_t>(content_.size() / 2), saved.rlim_max};
    // Going past the limit raises SIGXFSZ, which ends the process by default; while it is ignored,
    // the write returns an error instead.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool copiedOnDisk = CopyFileTo(Source(), Destination(), CopyDurability::OnDisk);
    // Both copies run under the limit before it is lifted; both must then have failed, with b.flv
    // still holding "old" and no temporary file left in out.
    const bool copiedCached = CopyFileTo(Source(), Destination(), CopyDurability::Cached);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_FALSE(copiedOnDisk);
    EXPECT_FALSE(copiedCached);
    EXPECT_EQ(Read(Destination()), "old");
    EXPECT_EQ(Entries(u"out"_s), QStringList{u"b.flv"_s});
}
#endif

// Only the read-only flag may stop the copy: the folders are open to everybody, so a copy that
// ignored the flag would replace the file by renaming over it. Root would write the file anyway,
// so the copy runs as an ordinary user.
TEST_F(CopyFileToTests, ReadOnlyDestinationStays) {
    const QFile::Permissions everybody = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // With both folders open to everybody, only the destination's own read-only bits can make the
    // copy fail.
    ASSERT_TRUE(QFile::setPermissions(Path(u""_s), everybody));
    ASSERT_TRUE(QFile::setPermissions(Path(u"out"_s), everybody));
    ASSERT_TRUE(QFile::setPermissions(Source(), QFile::ReadOwner | QFile::ReadOther));
    Write(Destination(), "old");
    ASSERT_TRUE(QFile::setPermissions(Destination(), QFile::ReadOwner | QFile::ReadOther));
    std::vector<bool> copied;
    {
        // The two copies are made while nobody is in scope; the checks after the block run once it
        // has ended.
        test::WithoutRootRights nobody;
        for (const CopyDurability durability : kDurabilities)
            copied.push_back(CopyFileTo(Source(), Destination(), durability));
    }
    EXPECT_EQ(copied, (std::vector<bool>{false, false}));
    EXPECT_EQ(Read(Destination()), "old");
    EXPECT_EQ(Entries(u"out"_s), QStringList{u"b.flv"_s});
}

TEST_F(CopyFileToTests, OddCharactersInNamesAreKept) {
    QStringList names = {
        u"with space.flv"_s,       u"-leading dash.flv"_s, u"Ünïcødé 日本語.flv"_s,
        u"$HOME;`x`&%PATH%.flv"_s, u" padded .flv"_s,
    };
#if !defined(Q_OS_WIN) // Windows forbids double quotes in names
    names.append(u"it's \"quoted\".flv"_s);
#endif
    // The destination folder's own name starts with a dash and holds quotes and a non-ASCII
    // letter, so it is exercised along with the file names.
    MakeFolder(u"-odd 'folder' ü"_s);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString source = Path(name);
        const QString destination = Path(u"-odd 'folder' ü"_s) + kPathSeparator + name;
        // Each file holds its own name, so a copy that mixed up two files would show.
        Write(source, name.toUtf8());
        EXPECT_TRUE(CopyFileTo(source, destination));
        EXPECT_EQ(Read(destination), name.toUtf8());
    }
    // One entry per name shows that no copy left an extra or temporary file behind.
    EXPECT_EQ(Entries(u"-odd 'folder' ü"_s).size(), names.size());
}

// Asked to stop on the way, a copy ends as a failed one does: the old destination stays, nothing
// else is left, and the source is untouched.
TEST_F(CopyFileToTests, AStoppedCopyKeepsTheOldDestinationAndLeavesNothingBehind) {
    if (test::RunsUnderWine())
        GTEST_SKIP() << "wine's CopyFileExW calls no progress routine, so nothing can stop it";
    // 17 << 20 is 17,825,792 bytes; the extra 3 keep the size odd.
    const QByteArray longer = test::Noise((17 << 20) + 3); // more than one part of a copy
    Write(Source(), longer);
    Write(Destination(), "old");
    for (const CopyDurability durability : kDurabilities) {
        SCOPED_TRACE(static_cast<int>(durability));
        int asked = 0;
        // The callback refuses at its first call, so asked must end at 1, which shows that the
        // copy stops at once.
        EXPECT_FALSE(CopyFileTo(Source(), Destination(), durability, [&](qint64) {
            ++asked;
            return false;
        }));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Read(Destination()), "old");
        EXPECT_EQ(Entries(u"out"_s), QStringList{u"b.flv"_s});
        EXPECT_EQ(Read(Source()), longer);
    }
}

// Whatever marks the source carries, the copy is a plain new file: a read-only working copy could
// not be joined onto, and a hidden and archived one would be left out of a later folder walk.
TEST_F(CopyFileToTests, TheCopyOfAMarkedSourceIsAPlainNewFile) {
    // With no write bit, the source is read-only, and the copy must not carry that over.
    ASSERT_TRUE(QFile::setPermissions(Source(), QFile::ReadOwner | QFile::ReadGroup));
#if defined(Q_OS_WIN)
    ASSERT_TRUE(::SetFileAttributesW(reinterpret_cast<const wchar_t*>(Source().utf16()),
                                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                         FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
#endif
    for (const CopyDurability durability : kDurabilities) {
        SCOPED_TRACE(static_cast<int>(durability));
        RemoveFile(Destination(), kNoTurn);
        ASSERT_TRUE(CopyFileTo(Source(), Destination(), durability));
        EXPECT_EQ(Read(Destination()), content_);
        // The copy must be writable by its owner and free of the read-only, hidden and system
        // attributes.
        EXPECT_TRUE(QFile::permissions(Destination()) & QFile::WriteOwner);
        EXPECT_EQ(FileAttributes(Destination()) & (attr::kReadOnly | attr::kHidden | attr::kSystem),
                  0);
    }
    RemoveFile(Source(), kNoTurn); // the folder goes at the end, and Windows keeps read-only files
}

// Windows' wide calls take such paths only in a form of their own.
TEST_F(CopyFileToTests, PathsOf260CharactersOrMoreAreCopied) {
    // Two folder names of 120 characters, plus the temporary folder and a 44-character file name,
    // go past 260 characters; the assertion checks that the total reaches 300.
    const QString deep = QString(120, u'd') + kPathSeparator + QString(120, u'e');
    MakeFolder(deep);
    const QString source = Path(deep) + kPathSeparator + QString(40, u's') + u".flv"_s;
    const QString destination = Path(deep) + kPathSeparator + QString(40, u't') + u".flv"_s;
    ASSERT_GE(source.size(), 300);
    Write(source, content_);
    EXPECT_TRUE(CopyFileTo(source, destination));
    EXPECT_EQ(Read(destination), content_);
}

using MoveFileToTests = CopyFileToTests;

TEST_F(MoveFileToTests, TakesThePlaceOfTheDestination) {
    // The first pass moves into a folder with no b.flv; the second replaces one, after Write
    // restores the source that the first pass moved away.
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing);
        if (replacing)
            Write(Destination(), "old");
        Write(Source(), content_);
        EXPECT_TRUE(MoveFileTo(Source(), Destination()));
        EXPECT_EQ(Read(Destination()), content_);
        EXPECT_FALSE(FileExists(Source()));
        EXPECT_EQ(Entries(u"out"_s), QStringList{u"b.flv"_s});
    }
}

TEST_F(MoveFileToTests, ReplacedFileKeepsItsPermissions) {
#if defined(Q_OS_WIN)
    GTEST_SKIP() << "Windows keeps only a read-only flag, and a replaced file must be writable";
#endif
    Write(Destination(), "old");
    ASSERT_TRUE(
        QFile::setPermissions(Destination(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QFileDevice::Permissions kept = QFile::permissions(Destination());
    // The kept permissions must differ from the source's, or the check after the move could pass
    // by chance.
    ASSERT_NE(kept, QFile::permissions(Source()));
    ASSERT_TRUE(MoveFileTo(Source(), Destination()));
    EXPECT_EQ(QFile::permissions(Destination()), kept);
}

// Where no rename can do it (a destination on another file system), the copy takes over.
TEST_F(MoveFileToTests, AcrossFileSystemsCopiesThenDeletes) {
#if !defined(Q_OS_LINUX)
    GTEST_SKIP() << "the second file system is Linux's /dev/shm";
#endif
    const QString shm = u"/dev/shm"_s;
    if (!FolderExists(shm))
        GTEST_SKIP() << "no second file system at hand";
    // QTemporaryDir removes this /dev/shm folder when the test ends.
    QTemporaryDir elsewhere(shm + u"/move-XXXXXX"_s);
    ASSERT_TRUE(elsewhere.isValid());
    const QString destination = elsewhere.filePath(u"b.flv"_s);
    EXPECT_TRUE(MoveFileTo(Source(), destination));
    EXPECT_EQ(Read(destination), content_);
    EXPECT_FALSE(FileExists(Source()));
    // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot
    // would show.
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{u"b.flv"_s});
}

TEST_F(MoveFileToTests, RefusalKeepsBothFiles) {
    // A folder where the destination should be makes the first move fail; the other two fail for a
    // missing source and for a missing destination folder.
    MakeFolder(u"out/b.flv"_s);
    EXPECT_FALSE(MoveFileTo(Source(), Destination()));
    EXPECT_TRUE(FolderExists(Destination()));
    EXPECT_EQ(Read(Source()), content_);
    EXPECT_FALSE(MoveFileTo(Path(u"missing.flv"_s), Path(u"out"_s) + kPathSeparator + u"c.flv"_s));
    EXPECT_FALSE(MoveFileTo(Source(), Path(u"missing"_s) + kPathSeparator + u"c.flv"_s));
    EXPECT_EQ(Read(Source()), content_);
    // None of the refused moves may leave anything in out besides the folder b.flv.
    EXPECT_EQ(Entries(u"out"_s), QStringList{u"b.flv"_s});
}

} // namespace
} // namespace tl
