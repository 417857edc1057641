/*
 * Tests FileExists, FolderExists, PathExists and SameFile in a temporary folder that SetUp fills
 * with plain, hidden and unreadable files and a subfolder. Each table case is checked against all
 * three existence calls, and SameFile is checked both ways round: through relative parts, links,
 * hard links and, under wine, a second drive letter.
 */
#include "fsutil/exists.h"
#include "fsutil/path.h"
#include "temp_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <filesystem>
#include <gtest/gtest.h>
#include <system_error>
#include <vector>

namespace tl {
namespace {

using namespace Qt::StringLiterals;

class ExistenceTests : public test::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        Write(Path(u"a.flv"_s), "a");
        Write(Path(u"ab.flv"_s), "ab");
        Write(Path(u".hidden.flv"_s), "h");
        Write(Path(u"locked.flv"_s), "l");
#if !defined(Q_OS_WIN) // Qt can take only the write right away there; the file stays readable
        // With no permissions left, the file still exists but cannot be read, which is what the
        // "locked.flv" case relies on.
        ASSERT_TRUE(QFile::setPermissions(Path(u"locked.flv"_s), {}));
#endif
        MakeFolder(u"sub"_s);
    }
};

struct ExistenceCase {
    QString path;
    bool fileExists;
    bool folderExists;
    bool pathExists;
};

TEST_F(ExistenceTests, TellFilesFoldersAndMissingPathsApart) {
    const QString sep(kPathSeparator);
    // A trailing separator makes a path a folder path: after a file it names nothing, after a
    // folder it still names the folder; the empty path names nothing.
    const std::vector<ExistenceCase> cases = {
        {Path(u"a.flv"_s), true, false, true},
        {Path(u".hidden.flv"_s), true, false, true},
        // Existing though we may not read it.
        {Path(u"locked.flv"_s), true, false, true},
        {Path(u"a.flv"_s) + sep, false, false, false},
        {Path(u"sub"_s), false, true, true},
        {Path(u"sub"_s) + sep, false, true, true},
        {Path(u"missing.flv"_s), false, false, false},
        {Path(u"missing"_s) + sep, false, false, false},
        {Path(u"sub"_s) + sep + u"missing.flv"_s, false, false, false},
        // Patterns are never expanded, though files match them.
        {Path(u"*.flv"_s), false, false, false},
        {Path(u"a?.flv"_s), false, false, false},
        {u""_s, false, false, false},
    };
    for (const ExistenceCase& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(FileExists(c.path), c.fileExists);
        EXPECT_EQ(FolderExists(c.path), c.folderExists);
        EXPECT_EQ(PathExists(c.path), c.pathExists);
    }
}

TEST_F(ExistenceTests, SameFileHoweverItIsReached) {
    const QString sep(kPathSeparator);
    const QString a = Path(u"a.flv"_s);
    // QFile::link makes a symbolic link on Unix and a shortcut file on Windows, hence the split
    // case below.
    ASSERT_TRUE(QFile::link(a, Path(u"link.flv"_s)));
    struct SameCase {
        QString other;
        bool same;
    };
    const std::vector<SameCase> cases = {
        {a, true},
        {Path(u"sub"_s) + sep + u".."_s + sep + u"a.flv"_s, true},
#if defined(Q_OS_WIN)
        // A shortcut there: a file of its own that only the shell follows.
        {Path(u"link.flv"_s), false},
#else
        {Path(u"link.flv"_s), true},
#endif
        {Path(u"ab.flv"_s), false},
        {Path(u"missing.flv"_s), false},
        {u""_s, false},
    };
    for (const SameCase& c : cases) {
        SCOPED_TRACE(c.other.toStdString());
        EXPECT_EQ(SameFile(a, c.other), c.same);
        // Each case is checked in both orders, so SameFile must agree whichever path comes first.
        EXPECT_EQ(SameFile(c.other, a), c.same);
    }
    EXPECT_FALSE(SameFile(Path(u"missing.flv"_s), Path(u"missing.flv"_s)));
}

TEST_F(ExistenceTests, SameFileThroughASecondHardLink) {
    std::error_code error;
    // The error_code overload reports a failure through error instead of throwing, so the
    // assertion can print its message.
    std::filesystem::create_hard_link(QFileInfo(Path(u"a.flv"_s)).filesystemFilePath(),
                                      QFileInfo(Path(u"hard.flv"_s)).filesystemFilePath(), error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(SameFile(Path(u"a.flv"_s), Path(u"hard.flv"_s)));
}

TEST_F(ExistenceTests, SameFileThroughAnotherDriveLetter) {
#if defined(Q_OS_WIN)
    // Under wine C: is the prefix's drive_c, which Z: (the whole file system) reaches too.
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    const QString a = Path(u"a.flv"_s);
    // The test needs wine and a temporary folder on C:, since it reaches that same folder again
    // through Z: and the prefix path.
    if (prefix.isEmpty() || !a.startsWith(u"C:\\"_s))
        GTEST_SKIP() << "one folder under two drive letters is what wine sets up here";
    const QString throughZ =
        u"Z:"_s + QDir::toNativeSeparators(prefix) + u"\\drive_c\\"_s + a.mid(3);
    ASSERT_TRUE(FileExists(throughZ)) << throughZ.toStdString();
    EXPECT_TRUE(SameFile(a, throughZ));
    EXPECT_FALSE(SameFile(Path(u"ab.flv"_s), throughZ));
#else
    GTEST_SKIP() << "drive letters exist only on Windows";
#endif
}

} // namespace
} // namespace tl
