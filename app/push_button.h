#pragma once

#include <QPushButton>

namespace tl {

// A push button whose caption wraps onto further lines when the button is too narrow for
// it, as the tall, narrow buttons beside the list need ("Move Down").
class PushButton : public QPushButton {
public:
    explicit PushButton(const QString& caption, QWidget* parent = nullptr)
        : QPushButton(caption, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tl
