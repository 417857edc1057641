/*
 * Paints a push button whose caption is too wide for one line: the bevel first, then the caption
 * centred and word-wrapped within the contents area, then the focus frame. A caption that fits is
 * left to the stock painting.
 */
#include "app/push_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace tl {

void PushButton::paintEvent(QPaintEvent* event) {
    QStyleOptionButton option;
    initStyleOption(&option);
    const int singleLine = option.fontMetrics.horizontalAdvance(text());
    const QRect label = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (singleLine <= label.width()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    // The bevel alone, without the label, so the caption is not also drawn on one line.
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    painter.drawItemText(label, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(), text(),
                         QPalette::ButtonText);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace tl
