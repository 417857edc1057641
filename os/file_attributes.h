#pragma once

#include <QString>
#include <QtGlobal>

namespace tl {

// The attribute bits of a file or folder, numbered as Windows numbers them. Linux has
// only the directory and read-only bits; the others are never set there.
namespace attr {
inline constexpr int kReadOnly = 1;
inline constexpr int kHidden = 2;
inline constexpr int kSystem = 4;
inline constexpr int kDirectory = 16;
inline constexpr int kArchive = 32;
inline constexpr int kReparsePoint = 1024;
} // namespace attr

// Whether files and folders carry the hidden, system, archive and reparse-point bits.
// Windows' file systems do; elsewhere a test for them has nothing to act on and need not
// ask the disk.
#if defined(Q_OS_WIN)
inline constexpr bool kHasWindowsAttributes = true;
#else
inline constexpr bool kHasWindowsAttributes = false;
#endif

// The attribute value of a path: the bits above that it carries, and no others, so that
// exact comparisons do not depend on what else a volume records (compression, indexing).
// Symbolic links are followed. Throws RuntimeError(err::kFileNotFound) when the path
// cannot be examined.
int FileAttributes(const QString& path);

} // namespace tl
