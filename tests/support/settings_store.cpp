/*
 * Opens the program's store through the same OpenSettingsStore call the program uses, to empty it
 * or to list its keys.
 */
#include "tests/support/settings_store.h"

#include "os/settings_store.h"

#include <QStringList>

namespace tl::test {

namespace {

std::unique_ptr<QSettings> ProgramsStore() {
    return OpenSettingsStore(QStringLiteral("Marrowind"), QStringLiteral("Tessellink"));
}

} // namespace

void ClearSettingsStore() {
    const auto settings = ProgramsStore();
    // sync puts the cleared store on disk before the program's own code opens it again.
    settings->clear();
    settings->sync();
}

QStringList StoredSettingKeys() {
    QStringList keys = ProgramsStore()->allKeys();
    keys.sort();
    return keys;
}

} // namespace tl::test
