#pragma once

#include <functional>

namespace tl {

// One turn of the event loop, passed in by the window to the long operations below it
// (Platform::yieldToEventLoop there): pending events are handled and other handlers may run
// inside the caller. Below the window nothing turns the loop itself, so those operations run
// and are tested without one.
using Yield = std::function<void()>;

} // namespace tl
