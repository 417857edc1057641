#include "os/file_copy.h"
#include "temp_folder.h"

#include <QByteArray>
#include <QFile>
#include <gtest/gtest.h>

namespace tl {
namespace {

using namespace Qt::StringLiterals;

using FileCopyTests = test::TempFolder;

// An appending destination rules out the in-kernel copy, so this takes the buffered loop,
// across several buffers.
TEST_F(FileCopyTests, BufferedCopyKeepsEveryByteInPlace) {
    const QByteArray content = test::Noise((3 << 20) + 7);
    Write(Path(u"in"_s), content);
    QFile from(Path(u"in"_s));
    QFile to(Path(u"out"_s));
    ASSERT_TRUE(from.open(QIODevice::ReadOnly));
    ASSERT_TRUE(to.open(QIODevice::WriteOnly | QIODevice::Append));
    EXPECT_TRUE(CopyFileContents(from, to));
    to.close();
    EXPECT_EQ(Read(Path(u"out"_s)), content);
}

#if defined(Q_OS_LINUX)
// Pseudo-files claim a size of 0, and the in-kernel copy gives nothing for them.
TEST_F(FileCopyTests, FileWithoutAKnownSizeIsCopiedByReading) {
    QFile from(u"/proc/self/status"_s);
    QFile to(Path(u"out"_s));
    ASSERT_TRUE(from.open(QIODevice::ReadOnly));
    ASSERT_TRUE(to.open(QIODevice::WriteOnly));
    EXPECT_TRUE(CopyFileContents(from, to));
    to.close();
    EXPECT_TRUE(Read(Path(u"out"_s)).startsWith("Name:"));
}
#endif

} // namespace
} // namespace tl
