#pragma once

#include "os/platform.h"

#include <QString>

namespace tl {

// Where the report asks the user to send a screenshot.
inline constexpr auto kSupportAddress = "support@tessellink.org";

// The text of the error report: the description, the location text with the line of the
// failing step, and the request for a screenshot.
QString ErrorReportText(const QString& description, const QString& location, int line);

// Shows the error report and waits until the user closes it.
void ShowErrorReport(Platform& platform, const QString& description, const QString& location,
                     int line);

} // namespace tl
