#pragma once

#include <QString>

namespace tl {

// Whether a name holds a character that the folder walk keeps away from: a control character
// (a code below 32 or from 127 to 159), a "?" or half of a surrogate pair. Each character
// counts by its own Unicode code on every system. The system's narrow code page plays no part:
// the program opens names through the wide file interface, so a name such as "日本" or
// "Concert – 2020" is walked on Windows as on Linux.
bool HasUnsafeCharacters(const QString& name);

} // namespace tl
