#include "shell/settings.h"

#include "os/runtime_error.h"
#include "os/settings_store.h"

namespace tl::settings {

namespace {

constexpr auto kApplication = "Marrowind";
constexpr auto kSection = "Tessellink";

std::unique_ptr<QSettings> OpenStore() {
    // The section names the file too where the store is one.
    return OpenSettingsStore(QLatin1String(kApplication), QLatin1String(kSection));
}

QString qualified(const QString& key) {
    return QLatin1String(kSection) + QLatin1Char('/') + key;
}

} // namespace

QString Read(const QString& key, const QString& defaultValue) {
    const QVariant value = OpenStore()->value(qualified(key));
    return value.isValid() ? value.toString() : defaultValue;
}

void Write(const QString& key, const QString& value) {
    const auto store = OpenStore();
    store->setValue(qualified(key), value);
    // QSettings replaces a file as a whole, so a failed write leaves the old values. A format
    // error is what reading a damaged file left behind; the write itself went through and has
    // replaced the damage.
    store->sync();
    if (store->status() == QSettings::AccessError)
        throw RuntimeError(err::kPathFileAccess);
}

} // namespace tl::settings
