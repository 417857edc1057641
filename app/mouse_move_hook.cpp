#include "app/mouse_move_hook.h"

#include <QMouseEvent>
#include <QWidget>

namespace tl {

namespace {

class MouseMoveHook : public QObject {
public:
    MouseMoveHook(QWidget& widget, std::function<void()> handler)
        : QObject(&widget), widget_(widget), handler_(std::move(handler)) {
        // Without tracking, a widget hears of mouse moves only while a button is held.
        widget_.setMouseTracking(true);
        widget_.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A child that ignores a move passes it on to its parent; it is the child's.
        if (watched == &widget_ && event->type() == QEvent::MouseMove &&
            !widget_.childAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
            handler_();
        return false;
    }

private:
    QWidget& widget_;
    std::function<void()> handler_;
};

} // namespace

void HookMouseMove(QWidget& widget, std::function<void()> handler) {
    new MouseMoveHook(widget, std::move(handler));
}

} // namespace tl
