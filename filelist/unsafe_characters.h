#pragma once

#include <QString>

namespace tl {

// Whether a name holds a character that the folder walk keeps away from: a control
// character, a code from 127 to 159, a "?" or a character that the system's code page
// cannot represent (and would turn into a "?"). Code pages are what Windows passes to
// older programs and tools; on Linux the system's encoding is UTF-8, which represents
// every character, so only the control characters, 127 to 159 and "?" count there.
bool HasUnsafeCharacters(const QString& name);

} // namespace tl
