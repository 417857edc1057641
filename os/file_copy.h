#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

namespace tl {

// Asked between the parts of a long copy, with the bytes copied so far, where the caller may show
// how far the copy has got; false stops the copy there.
using KeepCopying = std::function<bool(qint64 copied)>;

// Copies the whole content of the file `from` into `to`, an existing, empty file of the caller's
// that nobody else uses. Uses the system's own copy call (copy_file_range on Linux, CopyFileExW on
// Windows), which keeps the data out of our memory and lets file systems that can share blocks
// (Btrfs, XFS, ReFS) or copy on their own side (network shares) do so; a large-buffer read/write
// loop where the system offers none. `to` keeps the marks of a new file: on Windows the source's
// read-only, hidden and system attributes stay behind. `keepCopying`, when given, is asked at
// least every few megabytes where the system reports its progress (wine 8.0's CopyFileExW does
// not). Returns false on any read or write failure and when `keepCopying` said no; `to` may then
// hold part of the data: callers copy into a temporary file and keep it only when this returns
// true.
bool CopyFileContents(const QString& from, const QString& to, const KeepCopying& keepCopying);

// Waits until what was written to the file `path` is on the disk, so that it survives a power
// cut. Returns false when the system reports a failure.
bool FlushToDisk(const QString& path);

} // namespace tl
