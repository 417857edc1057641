/*
 * Returns the platform's Desktop path with exactly one trailing separator, however many it had; an
 * empty location throws.
 */
#include "app/desktop_folder.h"

#include "fsutil/path.h"
#include "os/runtime_error.h"

namespace tl {

QString DesktopFolder(Platform& platform) {
    QString folder = platform.desktopLocation();
    if (folder.isEmpty())
        throw RuntimeError(err::kInvalidArgument);
    while (folder.endsWith(kPathSeparator))
        folder.chop(1);
    return folder + kPathSeparator;
}

} // namespace tl
