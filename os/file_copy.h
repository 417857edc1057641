#pragma once

class QFileDevice;

namespace tl {

// Copies the whole content of `from` into `to`. Both are freshly opened (nothing read or written
// yet); `to` is empty. Uses the system's in-kernel copy where there is one, which also lets file
// systems that can share blocks do so; otherwise a large-buffer read/write loop. Returns false on
// any read or write failure, and `to` may then hold part of the data: callers write into a
// temporary file and keep it only when this returns true.
bool CopyFileContents(QFileDevice& from, QFileDevice& to);

// Waits until what was written to `file` is on the disk, so that it survives a power cut.
// Returns false when the system reports a failure.
bool FlushToDisk(QFileDevice& file);

} // namespace tl
