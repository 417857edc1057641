#pragma once

#include <QCursor>

class QWidget;

namespace tl {

// The window's mouse-pointer property: the default pointer, the busy hourglass, or the
// window's own custom pointer. Long operations set the hourglass; the list commands and
// the hover rules read it as the program's one busy flag.
class MousePointer {
public:
    static constexpr int kDefault = 0;
    static constexpr int kHourglass = 11;
    static constexpr int kCustom = 99;

    explicit MousePointer(QWidget& window) : window_(window) {}

    int value() const { return value_; }
    void set(int value);
    bool busy() const { return value_ == kHourglass; }

    // The image shown for kCustom; without one, kCustom shows the default pointer.
    void setIcon(const QCursor& icon);

private:
    void apply();

    QWidget& window_;
    int value_ = kDefault;
    QCursor icon_;
    bool hasIcon_ = false;
};

} // namespace tl
