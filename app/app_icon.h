#pragma once

#include <QIcon>

namespace tl {

// The program's icon: four tiles joined into one, drawn rather than shipped so it is
// sharp at every size the system asks for.
QIcon AppIcon();

} // namespace tl
