#pragma once

#include "os/platform.h"

#include <QString>

namespace tl {

// The user's Desktop folder with one trailing separator. Throws RuntimeError when the
// system cannot tell where the Desktop is.
QString DesktopFolder(Platform& platform);

} // namespace tl
