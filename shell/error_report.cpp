/*
 * Builds the error report text and shows it in a blocking OK box with an exclamation mark,
 * captioned "Application Error".
 */
#include "shell/error_report.h"

namespace tl {

QString ErrorReportText(const QString& description, const QString& location, int line) {
    // The location runs straight into "at line ", so it needs its own trailing blank.
    return description + QLatin1String("\r\n") + location + QLatin1String("at line ") +
           QString::number(line) + QLatin1String("\r\r") +
           QLatin1String("Please email screenshot of this message to ") +
           QLatin1String(kSupportAddress);
}

void ShowErrorReport(Platform& platform, const QString& description, const QString& location,
                     int line) {
    platform.messageBox(ErrorReportText(description, location, line),
                        QStringLiteral("Application Error"), MessageStyle::OkExclamation);
}

} // namespace tl
