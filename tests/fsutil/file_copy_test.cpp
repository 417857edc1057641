#include "os/file_copy.h"
#include "temp_folder.h"
#include "tests/support/under_wine.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tl {
namespace {

using namespace Qt::StringLiterals;

using FileCopyTests = test::TempFolder;

// Two parts of a long copy and a bit: a copy that asks only at its end asks once.
const QByteArray& Long() {
    static const QByteArray bytes = test::Noise((33 << 20) + 7);
    return bytes;
}

// Folders to copy from: beside the destination, where Linux copies in the kernel, and on another
// file system where there is one (Linux's /dev/shm), where it copies through a buffer.
std::vector<std::unique_ptr<QTemporaryDir>> SourceFolders(const QString& besideTemplate) {
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    folders.push_back(std::make_unique<QTemporaryDir>(besideTemplate));
#if defined(Q_OS_LINUX)
    if (QDir(u"/dev/shm"_s).exists())
        folders.push_back(std::make_unique<QTemporaryDir>(u"/dev/shm/tessellink-XXXXXX"_s));
#endif
    return folders;
}

TEST_F(FileCopyTests, EveryByteArrivesTheCallerIsAskedOnTheWayAndANoStopsTheCopy) {
    const QString to = Path(u"out"_s);
    for (const auto& folder : SourceFolders(Path(u"source-XXXXXX"_s))) {
        ASSERT_TRUE(folder->isValid());
        SCOPED_TRACE(folder->path().toStdString());
        const QString from = QDir::toNativeSeparators(folder->filePath(u"in"_s));
        Write(from, Long());
        Write(to, "");
        std::vector<qint64> told; // how far the copy had got each time it asked
        EXPECT_TRUE(CopyFileContents(from, to, [&](qint64 copied) {
            told.push_back(copied);
            return true;
        }));
        EXPECT_EQ(Read(to), Long());
        if (test::RunsUnderWine())
            continue; // wine's CopyFileExW calls no progress routine, so nothing can stop it
        EXPECT_GE(told.size(), 2u);
        for (std::size_t i = 0; i < told.size(); ++i) {
            EXPECT_GT(told[i], i == 0 ? 0 : told[i - 1]) << i;
            EXPECT_LE(told[i], Long().size()) << i;
        }

        int asked = 0;
        Write(to, "");
        EXPECT_FALSE(CopyFileContents(from, to, [&](qint64) {
            ++asked;
            return false;
        }));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Read(from), Long());
    }
}

#if defined(Q_OS_LINUX)
// Pseudo-files claim a size of 0, and the in-kernel copy gives nothing for them.
TEST_F(FileCopyTests, FileWithoutAKnownSizeIsCopiedByReading) {
    const QString to = Path(u"out"_s);
    Write(to, "");
    EXPECT_TRUE(CopyFileContents(u"/proc/self/status"_s, to, {}));
    EXPECT_TRUE(Read(to).startsWith("Name:"));
}
#endif

} // namespace
} // namespace tl
