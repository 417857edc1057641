#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace tl {

// The per-user store in which `application` keeps its settings, one group per section, where
// this system keeps such settings. On Windows that is the registry area of the classic
// application settings functions (HKEY_CURRENT_USER\Software\VB and VBA Program
// Settings\<application>), so values stored by earlier Windows versions of the program are
// found; elsewhere a file `<application>/<file>.conf` in the user's configuration folder.
std::unique_ptr<QSettings> OpenSettingsStore(const QString& application, const QString& file);

} // namespace tl
