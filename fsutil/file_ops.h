#pragma once

#include "fsutil/event_loop.h"
#include "os/file_copy.h"

#include <QString>

namespace tl {

// The file operations never throw and report nothing: a caller learns that one failed only
// because the file it expected does or does not exist afterwards.

// How far a copy has gone when CopyFileTo returns. Either way the destination is replaced only
// once the copy is complete.
enum class CopyDurability {
    // Forced onto the disk: the copy survives a power cut right after it.
    OnDisk,
    // Left in the system's cache, which writes it back in its own time, as most programs leave
    // what they write: for copies that can be made again from their source. A power cut soon
    // after may lose the copy, never the source. Saves the wait for the disk, which for large
    // files can take as long as the copy itself.
    Cached,
};

// Copies `source` to `destination`, replacing an existing file there, when `source` is an
// existing file and the destination's folder exists; otherwise does nothing. Doubled separators
// in either path are cleaned first. The destination is never left half-written: a failed copy
// keeps the old file and leaves nothing else behind. A read-only destination is not replaced.
// A long copy asks `keepCopying`, when given, every few megabytes (see CopyFileContents), and a
// no ends it as a failure does. Returns true when the destination now holds the copy.
bool CopyFileTo(const QString& source, const QString& destination,
                CopyDurability durability = CopyDurability::OnDisk,
                const KeepCopying& keepCopying = {});

// Gives `source` the place of `destination`, replacing an existing file there under the same
// rules as CopyFileTo: a rename where both lie on one file system, otherwise a copy (complete
// before it replaces anything) after which `source` is deleted. Either way nobody ever sees a
// half-written destination. Returns true when the destination now holds the file; on false the
// destination is as it was and `source` is still there.
bool MoveFileTo(const QString& source, const QString& destination);

// Yields once, then deletes the file, read-only or not. A missing file, or one that cannot be
// deleted, is left as it is.
void RemoveFile(const QString& path, const Yield& yield);

} // namespace tl
