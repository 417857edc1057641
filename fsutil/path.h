#pragma once

#include <QChar>
#include <QString>

namespace tl {

// The separator the program writes into paths. The path functions take it as a parameter so
// that each platform's rules can be exercised on any platform.
#if defined(Q_OS_WIN)
inline constexpr QChar kPathSeparator = u'\\';
#else
inline constexpr QChar kPathSeparator = u'/';
#endif

// Cleans a path joined from a folder and a name. Inside the path each pair of separators
// becomes one, in a single left-to-right pass (a run of 3 becomes 2, 4 becomes 2, 5 becomes 3).
// A leading run keeps the form of an absolute path: with '\\' it becomes exactly two, so a
// network path keeps its prefix; with '/' it becomes exactly one.
QString RemoveDoubleBackslashes(const QString& path, QChar separator = kPathSeparator);

// The text after the last separator: the whole path when there is none, empty when the path
// ends in one.
QString FileNameOf(const QString& path, QChar separator = kPathSeparator);

// The text up to and including the last separator; empty when there is none.
QString FolderOf(const QString& path, QChar separator = kPathSeparator);

} // namespace tl
