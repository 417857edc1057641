#pragma once

#include "os/platform.h"

#include <QString>

class QWidget;

namespace tl {

// The folder dialog, opened with startFolder preselected. Returns the chosen folder's
// path, or the empty string when the user cancelled or chose something that is not a
// folder of the file system.
QString BrowseForFolder(Platform& platform, QWidget* owner, const QString& prompt,
                        const QString& startFolder);

} // namespace tl
