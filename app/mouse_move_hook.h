#pragma once

#include <functional>

class QWidget;

namespace tl {

// Calls handler whenever the mouse moves over the widget's own surface, with or without a
// button held. Moves over the widget's child controls do not count: each surface has its
// own rule, and a child without one (a text box, say) leaves the last rule in force.
void HookMouseMove(QWidget& widget, std::function<void()> handler);

} // namespace tl
