#include "os/settings_store.h"

namespace tl {

// The registry key is opened directly by its path; the file name goes unused, since the key alone
// names the store.
std::unique_ptr<QSettings> OpenSettingsStore(const QString& application, const QString&) {
    return std::make_unique<QSettings>(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\") + application,
        QSettings::NativeFormat);
}

} // namespace tl
