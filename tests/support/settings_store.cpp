#include "tests/support/settings_store.h"

#include <QSettings>
#include <QStringList>

namespace tl::test {

void ClearSettingsStore() {
    QSettings settings(QStringLiteral("Marrowind"), QStringLiteral("Tessellink"));
    settings.clear();
    settings.sync();
}

QStringList StoredSettingKeys() {
    const QSettings settings(QStringLiteral("Marrowind"), QStringLiteral("Tessellink"));
    QStringList keys = settings.allKeys();
    keys.sort();
    return keys;
}

} // namespace tl::test
