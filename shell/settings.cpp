#include "shell/settings.h"

#include "platform/runtime_error.h"

#include <QSettings>

namespace tl::settings {

namespace {

constexpr auto kOrganisation = "Marrowind";
constexpr auto kApplication = "Tessellink";
constexpr auto kSection = "Tessellink";

QString qualified(const QString& key) {
    return QLatin1String(kSection) + QLatin1Char('/') + key;
}

} // namespace

QString Read(const QString& key, const QString& defaultValue) {
    const QSettings store{QLatin1String(kOrganisation), QLatin1String(kApplication)};
    const QVariant value = store.value(qualified(key));
    return value.isValid() ? value.toString() : defaultValue;
}

void Write(const QString& key, const QString& value) {
    QSettings store{QLatin1String(kOrganisation), QLatin1String(kApplication)};
    store.setValue(qualified(key), value);
    // QSettings replaces the file as a whole, so a failed write leaves the old values. A
    // format error is what reading a damaged file left behind; the write itself went through
    // and has replaced the damage.
    store.sync();
    if (store.status() == QSettings::AccessError)
        throw RuntimeError(err::kPathFileAccess);
}

} // namespace tl::settings
