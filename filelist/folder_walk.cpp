#include "filelist/folder_walk.h"

#include "filelist/unsafe_characters.h"
#include "fsutil/exists.h"
#include "fsutil/path.h"
#include "os/file_attributes.h"
#include "os/folder_listing.h"
#include "shell/error_trap.h"

#include <QDir>
#include <QFileInfo>

namespace tl {

namespace {

// Windows' own paths stop at 260 characters; longer ones break older tools.
constexpr qsizetype kMaxPath = 260;

// The recycle bin, the volume information and the junctions that stand in for old folder
// names carry exactly these attributes. A drive's root carries them too, and is walked.
constexpr int kHiddenSystemFolder = attr::kHidden | attr::kSystem | attr::kDirectory;
constexpr int kHiddenSystemLink = kHiddenSystemFolder | attr::kReparsePoint;

bool IsKeptOut(const QString& folder) {
    if constexpr (!kHasWindowsAttributes)
        return false;
    const int attributes = FileAttributes(folder);
    return (attributes == kHiddenSystemFolder || attributes == kHiddenSystemLink) &&
           !QDir(folder).isRoot();
}

// A link to the folder itself or to one above it would lead the walk round and round
// until the paths grew too long, listing the same tree over and over; Wine's "z:" drive,
// a link to "/", sits in many home folders. Links elsewhere are followed.
bool LeadsBackUp(const QString& folder, const QString& link) {
    const QString target = QFileInfo(folder + link).canonicalFilePath();
    const QString here = QFileInfo(folder).canonicalFilePath();
    if (target.isEmpty() || here.isEmpty())
        return false;
    return here == target ||
           here.startsWith(target.endsWith(u'/') ? target : target + QLatin1Char('/'));
}

} // namespace

void GetSubDirectories2016(Platform& platform, FolderQueue& folders, bool recurse) {
    ErrorTrap trap(platform,
                   QStringLiteral("in VelmoraTitle2021/08/31.AddFolder.GetSubDirectories2016 "));
    FolderQueue found;

    // Until the walk first reads a folder's subfolders a failure gets the error report;
    // from then on it is dealt with silently, and the entry it happened on is given up.
    bool recovering = false;
    const auto check = [&](int line, auto&& condition) {
        return recovering ? condition() : trap.test(line, condition);
    };

    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QString folder = folders[i];
        try {
            if (check(108, [&] { return !FolderExists(folder); }))
                continue;
            if (check(110, [&] { return folder.size() >= kMaxPath; }))
                continue;
            platform.yieldToEventLoop();
            if (check(116, [&] { return IsKeptOut(folder); }))
                continue;
            recovering = true;
            for (const FolderEntry& entry : ListFolder(folder)) {
                if (entry.kind != FolderEntry::Kind::Folder)
                    continue;
                platform.yieldToEventLoop();
                // The listing never holds "." and "..", and HasUnsafeCharacters refuses "?".
                if (entry.name.size() < kMaxPath && !HasUnsafeCharacters(entry.name) &&
                    !(entry.isLink && LeadsBackUp(folder, entry.name)))
                    found.append(folder + entry.name + kPathSeparator);
            }
        } catch (const RuntimeError& error) {
            // A folder that may not be read, or has gone, leaves the queue.
            if (error.number() == err::kPermissionDenied || error.number() == err::kPathNotFound) {
                const qsizetype at = folders.indexOf(folder);
                if (at >= 0) {
                    folders.removeAt(at);
                    if (at <= i)
                        --i;
                }
            }
        } catch (const std::exception&) {
            // Silent too, as every failure from the first listing on: anything else costs only
            // the rest of this entry.
        }
    }

    if (recurse && !found.isEmpty())
        GetSubDirectories2016(platform, found, true);

    // Each level passes the tests again on its way up, as the tree may change meanwhile.
    for (const QString& folder : found) {
        if (!trap.test(154, [&] { return FolderExists(folder); }))
            continue;
        platform.yieldToEventLoop();
        if (trap.test(158, [&] { return !IsKeptOut(folder); }))
            trap.step(160, [&] { folders.append(folder); });
    }
}

} // namespace tl
