/*
 * Stores the pointer value and icon and reapplies the window cursor after every change; any other
 * value, or kCustom without an icon, shows the default.
 */
#include "platform/mouse_pointer.h"

#include <QWidget>

namespace tl {

void MousePointer::set(int value) {
    value_ = value;
    apply();
}

void MousePointer::setIcon(const QCursor& icon) {
    icon_ = icon;
    hasIcon_ = true;
    apply();
}

void MousePointer::apply() {
    if (value_ == kHourglass)
        window_.setCursor(Qt::WaitCursor);
    else if (value_ == kCustom && hasIcon_)
        window_.setCursor(icon_);
    else
        window_.unsetCursor();
}

} // namespace tl
