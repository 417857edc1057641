#pragma once

#include <QString>

namespace tl {

// The per-user settings store: string values of application "Marrowind", section
// "Tessellink" (the registry on Windows, ~/.config/Marrowind/Tessellink.conf on Linux).
// Every value is read from the store when it is needed and written the moment it
// changes; there is no cache of our own.
namespace settings {

// The stored value, or defaultValue when the key does not exist. A key that exists with
// an empty value reads as empty.
QString Read(const QString& key, const QString& defaultValue);

// Stores a value. Throws RuntimeError when the store cannot be written; values already
// stored stay as they were.
void Write(const QString& key, const QString& value);

} // namespace settings
} // namespace tl
