#pragma once

#include <QString>

class QWidget;

namespace tl {

// Gives the window its skin when the application folder holds one ("x/o.cjs", a Qt style
// sheet): the window and its frames take the system's button-face colour, then the skin
// is applied. Without the file nothing changes. Throws RuntimeError when the file exists
// but cannot be read; the colours set before that stay.
void ApplyWindowSkin(QWidget& window, const QString& applicationFolder);

} // namespace tl
