#pragma once

#include <QString>

namespace tl {

// The file operations never throw and report nothing: a caller learns that one failed only
// because the file it expected does or does not exist afterwards.

// Copies `source` to `destination`, replacing an existing file there, when `source` is an
// existing file and the destination's folder exists; otherwise does nothing. Doubled separators
// in either path are cleaned first. The destination is never left half-written: a failed copy
// keeps the old file and leaves nothing else behind. A read-only destination is not replaced.
void CopyFileTo(const QString& source, const QString& destination);

// Yields to the event loop once, then deletes the file, read-only or not. A missing file, or one
// that cannot be deleted, is left as it is.
void RemoveFile(const QString& path);

} // namespace tl
