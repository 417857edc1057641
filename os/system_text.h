#pragma once

#include <QByteArray>
#include <QString>

namespace tl {

// Text that came as bytes: UTF-8, which holds every name, where the bytes are valid UTF-8, and
// otherwise the system's code page, in which the command interpreter speaks and earlier
// Windows versions of the program stored their text. Text beyond ASCII in a code page is hardly
// ever valid UTF-8, so the two are told apart reliably.
QString FromUtf8OrSystem(const QByteArray& bytes);

} // namespace tl
