#pragma once

namespace tl {

// Lets the event loop run one turn: pending events (repaints, clicks) are handled before a long
// operation goes on. Other handlers may therefore run inside the caller.
void YieldToEventLoop();

} // namespace tl
