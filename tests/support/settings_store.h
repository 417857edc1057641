#pragma once

#include <QString>

namespace tl::test {

// Empties the program's settings store (on Linux each test executable has its own, by
// XDG_CONFIG_HOME), so every test starts as a first start.
void ClearSettingsStore();

// The keys the program has stored, sorted.
QStringList StoredSettingKeys();

} // namespace tl::test
