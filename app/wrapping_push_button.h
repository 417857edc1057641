#pragma once

#include <QPushButton>

namespace tl {

// A push button whose caption goes on over several lines when one line is wider than
// the button, as on the tall, narrow buttons beside the list.
class WrappingPushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tl
