#include "app/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace tl {

namespace {

QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal cell = size / 2.0;
    const qreal gap = size / 16.0;
    const QColor colours[] = {QColor(0x2b, 0x6c, 0xb0), QColor(0x3f, 0x9c, 0x7a),
                              QColor(0xe0, 0x8e, 0x2b), QColor(0xc2, 0x45, 0x45)};
    for (int i = 0; i < 4; ++i) {
        const QRectF tile((i % 2) * cell + gap / 2, (i / 2) * cell + gap / 2, cell - gap,
                          cell - gap);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours[i]);
        painter.drawRoundedRect(tile, gap, gap);
    }
    // The link across the seams: the tiles become one picture.
    painter.setPen(QPen(Qt::white, size / 10.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(cell / 2, cell / 2), QPointF(size - cell / 2, size - cell / 2));
    return pixmap;
}

} // namespace

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(drawIcon(size));
    return icon;
}

} // namespace tl
