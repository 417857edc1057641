#include "os/file_copy.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace tl {
namespace {

// Large enough that per-call overhead disappears next to the disk, small enough to stay cheap.
constexpr qint64 kBufferSize = qint64{1} << 20;
// How much is copied between two questions to the caller: a few milliseconds from the page
// cache, a tenth of a second from a slow disk; a whole number of any file system's blocks, so a
// file system that shares blocks shares every part.
constexpr qint64 kPartSize = qint64{16} << 20;

bool MayGoOn(const KeepCopying& keepCopying, qint64 copied) {
    return !keepCopying || keepCopying(copied);
}

bool CopyThroughBuffer(QFile& from, QFile& to, const KeepCopying& keepCopying) {
    QByteArray buffer(kBufferSize, Qt::Uninitialized);
    for (qint64 copied = 0, sinceAsked = 0;;) {
        if (sinceAsked >= kPartSize) {
            if (!MayGoOn(keepCopying, copied))
                return false;
            sinceAsked = 0;
        }
        const qint64 got = from.read(buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            return to.flush();
        if (to.write(buffer.constData(), got) != got)
            return false;
        copied += got;
        sinceAsked += got;
    }
}

#if defined(Q_OS_LINUX)
enum class KernelCopy { Done, Failed, Unavailable };

// copy_file_range keeps the data inside the kernel: no trip through user memory, and a
// reflink-capable file system clones the blocks instead of copying them.
KernelCopy CopyInKernel(int in, int out, const KeepCopying& keepCopying) {
    loff_t inOffset = 0;
    loff_t outOffset = 0;
    for (;;) {
        const ssize_t copied = ::copy_file_range(in, &inOffset, out, &outOffset,
                                                 static_cast<std::size_t>(kPartSize), 0);
        if (copied > 0) {
            if (!MayGoOn(keepCopying, inOffset))
                return KernelCopy::Failed;
            continue;
        }
        if (copied == 0) {
            // Pseudo-files report a size of 0 and make the kernel copy nothing; only reading
            // tells an empty file from one of those.
            return inOffset == 0 ? KernelCopy::Unavailable : KernelCopy::Done;
        }
        if (errno == EINTR)
            continue;
        // These mean "not between these two files", not "the copy went wrong"; they can only
        // come before the first byte, and the explicit offsets left both files at their start.
        const bool unsupported = errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP ||
                                 errno == EINVAL || errno == EBADF;
        return unsupported && inOffset == 0 ? KernelCopy::Unavailable : KernelCopy::Failed;
    }
}
#endif

} // namespace

bool CopyFileContents(const QString& from, const QString& to, const KeepCopying& keepCopying) {
    QFile source(from);
    QFile target(to);
    // Not truncated (write-only would be): ext4 starts writing a file back to the disk as soon as
    // it is closed when it was truncated to nothing before, which made a join's copies cost a
    // sixth more.
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::ReadWrite))
        return false;
    const bool copied = [&] {
#if defined(Q_OS_LINUX)
        switch (CopyInKernel(source.handle(), target.handle(), keepCopying)) {
        case KernelCopy::Done:
            return true;
        case KernelCopy::Failed:
            return false;
        case KernelCopy::Unavailable:
            break;
        }
#endif
        return CopyThroughBuffer(source, target, keepCopying);
    }();
    target.close();
    return copied && target.error() == QFileDevice::NoError;
}

bool FlushToDisk(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && ::fsync(file.handle()) == 0;
}

} // namespace tl
