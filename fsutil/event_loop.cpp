/*
 * Turns the event loop once by letting Qt process pending events.
 */
#include "fsutil/event_loop.h"

#include <QCoreApplication>

namespace tl {

void YieldToEventLoop() {
    QCoreApplication::processEvents();
}

} // namespace tl
