#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace tl {

// The program's icon: four tiles joined into one, drawn rather than shipped so it is
// sharp at every size the system asks for.
QIcon AppIcon();

// The same drawing as a picture of size x size pixels, and as SVG text, for the icon files
// an installation gives the desktop.
QImage AppIconImage(int size);
QString AppIconSvg();

} // namespace tl
