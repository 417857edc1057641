#pragma once

#include <QCursor>
#include <QString>

namespace tl {

// Loads a pointer from a Windows cursor (.cur) or icon (.ico) file. A cursor keeps the
// hot spot stored in the file; an icon points with its centre. Throws RuntimeError when
// the file is not a loadable picture.
QCursor LoadPointerFile(const QString& path);

} // namespace tl
