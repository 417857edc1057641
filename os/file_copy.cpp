#include "os/file_copy.h"

#include <QByteArray>
#include <QFileDevice>
#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <cerrno>
#include <cstddef>
#endif

namespace tl {
namespace {

// Large enough that per-call overhead disappears next to the disk, small enough to stay cheap.
constexpr qint64 kBufferSize = qint64{1} << 20;

bool CopyThroughBuffer(QFileDevice& from, QFileDevice& to) {
    QByteArray buffer(kBufferSize, Qt::Uninitialized);
    for (;;) {
        const qint64 got = from.read(buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            return to.flush();
        if (to.write(buffer.constData(), got) != got)
            return false;
    }
}

#if defined(Q_OS_LINUX)
enum class KernelCopy { Done, Failed, Unavailable };

// copy_file_range keeps the data inside the kernel: no trip through user memory, and a
// reflink-capable file system clones the blocks instead of copying them.
KernelCopy CopyInKernel(int in, int out) {
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    loff_t inOffset = 0;
    loff_t outOffset = 0;
    for (;;) {
        const ssize_t copied = ::copy_file_range(in, &inOffset, out, &outOffset, kChunk, 0);
        if (copied > 0)
            continue;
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

bool CopyFileContents(QFileDevice& from, QFileDevice& to) {
#if defined(Q_OS_LINUX)
    switch (CopyInKernel(from.handle(), to.handle())) {
    case KernelCopy::Done:
        return true;
    case KernelCopy::Failed:
        return false;
    case KernelCopy::Unavailable:
        break;
    }
#endif
    // Windows takes the buffered loop too: its copy calls (CopyFileExW) work on paths, while we
    // write into a temporary file that is already open.
    return CopyThroughBuffer(from, to);
}

bool FlushToDisk(QFileDevice& file) {
    if (!file.flush())
        return false;
#if defined(Q_OS_WIN)
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

} // namespace tl
