/*
 * Reports a failed step with the trap's location and current line, unless the filter returns true.
 */
#include "shell/error_trap.h"

#include "shell/error_report.h"

namespace tl {

void ErrorTrap::fail(const RuntimeError& error) {
    if (filter_ && filter_(error, line_))
        return;
    ShowErrorReport(platform_, error.description(), location_, line_);
}

} // namespace tl
