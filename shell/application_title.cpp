/*
 * Keeps the process-wide caption in g_title, the raw product name until SetApplicationTitle stores
 * the shortened one.
 */
#include "shell/application_title.h"

namespace tl {

namespace {
QString g_title = QLatin1String(kProductName);
constexpr int kLongestTitle = 40;
} // namespace

QString ApplicationTitleOf(const QString& productName) {
    QString title = productName;
    if (!title.contains(QLatin1Char(' ')))
        return title;
    // Cuts at least once: "A B C" gives "A B"; with no blank left the loop stops at any length.
    do {
        const auto blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break;
        title.truncate(blank);
    } while (title.size() > kLongestTitle);
    return title;
}

void SetApplicationTitle() {
    g_title = ApplicationTitleOf(QLatin1String(kProductName));
}

QString ApplicationTitle() {
    return g_title;
}

} // namespace tl
