#include "os/settings_store.h"

namespace tl {

// Qt's native format keeps this as application/file.conf under the user's configuration folder.
std::unique_ptr<QSettings> OpenSettingsStore(const QString& application, const QString& file) {
    return std::make_unique<QSettings>(application, file);
}

} // namespace tl
