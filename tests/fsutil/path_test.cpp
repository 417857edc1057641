/*
 * Checks, with tables of cases, that RemoveDoubleBackslashes collapses runs of the given separator
 * and that FileNameOf and FolderOf split a path at its last separator. Each row pairs an input
 * with its expected result. Every function is tried with both a backslash and a slash, which shows
 * that only the separator passed in is treated specially.
 */
#include "fsutil/path.h"
#include "qstring_print.h"

#include <QString>
#include <gtest/gtest.h>
#include <vector>

namespace tl {
namespace {

using namespace Qt::StringLiterals;

struct CleanCase {
    QString path;
    QString cleaned;
};

// Runs every case with the same separator; SCOPED_TRACE puts the input path into any failure
// message, because all rows of a table share one test body.
void ExpectCleaned(const std::vector<CleanCase>& cases, QChar separator) {
    for (const CleanCase& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(RemoveDoubleBackslashes(c.path, separator), c.cleaned);
    }
}

// With a backslash separator even a single leading backslash grows to two, so "\server\a.flv"
// becomes "\\server\a.flv" and a lone "\" becomes "\\".
TEST(RemoveDoubleBackslashes, BackslashPaths) {
    ExpectCleaned(
        {
            {u""_s, u""_s},
            {uR"(\)"_s, uR"(\\)"_s},
            {uR"(a.flv)"_s, uR"(a.flv)"_s},
            {uR"(C:\Video\a.flv)"_s, uR"(C:\Video\a.flv)"_s},
            {uR"(C:\\Video\a.flv)"_s, uR"(C:\Video\a.flv)"_s},
            {uR"(C:\Video\\)"_s, uR"(C:\Video\)"_s},
            {uR"(C:\Video\)"_s, uR"(C:\Video\)"_s},
            // Network paths keep exactly two leading backslashes, whatever the leading run.
            {uR"(\\server\\share\a.flv)"_s, uR"(\\server\share\a.flv)"_s},
            {uR"(\server\a.flv)"_s, uR"(\\server\a.flv)"_s},
            {uR"(\\server\a.flv)"_s, uR"(\\server\a.flv)"_s},
            {uR"(\\\server\a.flv)"_s, uR"(\\server\a.flv)"_s},
            {uR"(\\\\server\a.flv)"_s, uR"(\\server\a.flv)"_s},
            {uR"(\\\\\server\a.flv)"_s, uR"(\\server\a.flv)"_s},
            {uR"(\\)"_s, uR"(\\)"_s},
            {uR"(\\\\\)"_s, uR"(\\)"_s},
            // Inside, one left-to-right pass halves each pair: 3 -> 2, 4 -> 2, 5 -> 3.
            {uR"(C:\a\\\b)"_s, uR"(C:\a\\b)"_s},
            {uR"(C:\a\\\\b)"_s, uR"(C:\a\\b)"_s},
            {uR"(C:\a\\\\\b)"_s, uR"(C:\a\\\b)"_s},
            {uR"(\\\server\\\share)"_s, uR"(\\server\\share)"_s},
            // Slashes are ordinary characters here.
            {uR"(C:/a//b)"_s, uR"(C:/a//b)"_s},
        },
        u'\\');
}

// With a slash separator the leading run shrinks to one instead of growing to two, so
// "//srv/a.flv" comes out as "/srv/a.flv".
TEST(RemoveDoubleBackslashes, SlashPaths) {
    ExpectCleaned(
        {
            {u""_s, u""_s},
            {u"a.flv"_s, u"a.flv"_s},
            {u"a//b.flv"_s, u"a/b.flv"_s},
            {u"/home/u/a.flv"_s, u"/home/u/a.flv"_s},
            {u"/home//u/a.flv"_s, u"/home/u/a.flv"_s},
            {u"/home/u//"_s, u"/home/u/"_s},
            {u"/home/u/"_s, u"/home/u/"_s},
            // Any leading run means the root: it becomes one slash.
            {u"/"_s, u"/"_s},
            {u"//"_s, u"/"_s},
            {u"/////"_s, u"/"_s},
            {u"//srv/a.flv"_s, u"/srv/a.flv"_s},
            {u"///srv/a.flv"_s, u"/srv/a.flv"_s},
            {u"////srv/a.flv"_s, u"/srv/a.flv"_s},
            {u"/////srv/a.flv"_s, u"/srv/a.flv"_s},
            {u"/a///b"_s, u"/a//b"_s},
            {u"/a////b"_s, u"/a//b"_s},
            {u"/a/////b"_s, u"/a///b"_s},
            // Backslashes are ordinary characters here.
            {uR"(C:\\Video\a.flv)"_s, uR"(C:\\Video\a.flv)"_s},
        },
        u'/');
}

// One split case: the path, the separator to split at, and the two halves expected from it.
struct SplitCase {
    QString path;
    QChar separator;
    QString fileName;
    QString folder;
};

TEST(FileNameOfAndFolderOf, SplitAtTheLastSeparator) {
    // A path with no copy of the separator, such as a slash path split at a backslash, has an
    // empty folder and is its own file name; a trailing separator leaves an empty file name and a
    // folder equal to the whole path.
    const std::vector<SplitCase> cases = {
        {uR"(C:\Video\a.flv)"_s, u'\\', u"a.flv"_s, uR"(C:\Video\)"_s},
        {uR"(\\server\share\a.flv)"_s, u'\\', u"a.flv"_s, uR"(\\server\share\)"_s},
        {uR"(C:\Video\)"_s, u'\\', u""_s, uR"(C:\Video\)"_s},
        {uR"(\)"_s, u'\\', u""_s, uR"(\)"_s},
        {u"a.flv"_s, u'\\', u"a.flv"_s, u""_s},
        {u"/home/u/a.flv"_s, u'\\', u"/home/u/a.flv"_s, u""_s},
        {u""_s, u'\\', u""_s, u""_s},
        {u"/home/u/a.flv"_s, u'/', u"a.flv"_s, u"/home/u/"_s},
        {u"/a.flv"_s, u'/', u"a.flv"_s, u"/"_s},
        {u"/home/u/"_s, u'/', u""_s, u"/home/u/"_s},
        {u"/"_s, u'/', u""_s, u"/"_s},
        {u"a.flv"_s, u'/', u"a.flv"_s, u""_s},
        {uR"(C:\Video\a.flv)"_s, u'/', uR"(C:\Video\a.flv)"_s, u""_s},
        {u""_s, u'/', u""_s, u""_s},
    };
    for (const SplitCase& c : cases) {
        // The separator goes into the trace because the same path appears in rows with both
        // separators.
        SCOPED_TRACE(c.path.toStdString() + " split at " + QString(c.separator).toStdString());
        EXPECT_EQ(FileNameOf(c.path, c.separator), c.fileName);
        EXPECT_EQ(FolderOf(c.path, c.separator), c.folder);
        // The two halves always give back the path.
        EXPECT_EQ(FolderOf(c.path, c.separator) + FileNameOf(c.path, c.separator), c.path);
    }
}

} // namespace
} // namespace tl
