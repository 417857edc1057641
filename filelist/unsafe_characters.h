#pragma once

#include <QString>

namespace tl {

// Whether a name holds a character that the folder walk keeps away from: a control
// character, a code from 127 to 159 or a "?". A character that the system's code page holds in
// one byte counts by that byte, so on Windows the code page's characters 127 to 159 count too.
// A character the code page cannot hold is safe: the walk and everything after it use the
// system's wide calls, which keep it, where a code page would turn it into a "?".
bool HasUnsafeCharacters(const QString& name);

} // namespace tl
