#pragma once

#include <QString>

namespace tl {

// Whether a name holds a character that the folder walk keeps away from: a control
// character, a code from 127 to 159, a "?" or a character that the system's code page
// cannot represent (and would turn into a "?"). A character the code page holds in one byte
// counts by that byte, so on Windows the code page's own characters 127 to 159 count too. On
// Linux the system's encoding is UTF-8, which represents every character, so only the control
// characters, 127 to 159 and "?" count there.
bool HasUnsafeCharacters(const QString& name);

} // namespace tl
