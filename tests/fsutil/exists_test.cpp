#include "fsutil/exists.h"
#include "fsutil/path.h"
#include "temp_folder.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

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
        ASSERT_TRUE(QFile::setPermissions(Path(u"locked.flv"_s), {}));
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
    ASSERT_TRUE(QFile::link(a, Path(u"link.flv"_s)));
    struct SameCase {
        QString other;
        bool same;
    };
    const std::vector<SameCase> cases = {
        {a, true},
        {Path(u"sub"_s) + sep + u".."_s + sep + u"a.flv"_s, true},
        {Path(u"link.flv"_s), true},
        {Path(u"ab.flv"_s), false},
        {Path(u"missing.flv"_s), false},
        {u""_s, false},
    };
    for (const SameCase& c : cases) {
        SCOPED_TRACE(c.other.toStdString());
        EXPECT_EQ(SameFile(a, c.other), c.same);
        EXPECT_EQ(SameFile(c.other, a), c.same);
    }
    EXPECT_FALSE(SameFile(Path(u"missing.flv"_s), Path(u"missing.flv"_s)));
}

#if defined(Q_OS_UNIX)
TEST_F(ExistenceTests, SameFileThroughASecondHardLink) {
    ASSERT_EQ(::link(QFile::encodeName(Path(u"a.flv"_s)).constData(),
                     QFile::encodeName(Path(u"hard.flv"_s)).constData()),
              0);
    EXPECT_TRUE(SameFile(Path(u"a.flv"_s), Path(u"hard.flv"_s)));
}
#endif

} // namespace
} // namespace tl
