/*
 * Builds the program's icon from a single geometric description: four rounded tiles in a
 * two-by-two grid, with a white diagonal line across them, scaled to any side length. AppIconImage
 * paints that description onto a transparent image, and AppIconSvg writes the same description as
 * SVG text at a fixed 256 units. AppIcon collects painted images of several sizes into one QIcon.
 * Both outputs read the same struct, so a layout change reaches each of them.
 */
#include "app/app_icon.h"

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <array>

namespace tl {

namespace {

// One description of the drawing serves the painted sizes and the SVG file alike.
struct IconDrawing {
    struct Tile {
        QRectF rect;
        QColor colour;
    };
    std::array<Tile, 4> tiles;
    qreal corner;
    // The link across the seams: the tiles become one picture.
    QLineF link;
    qreal linkWidth;
};

// For size 32, cell is 16 and gap is 2, so tile 1 sits at (17, 1) and is 14 wide; each tile is
// inset by half a gap on every side, leaving a gap between neighbours. The link runs from (8, 8)
// to (24, 24), the centres of tiles 0 and 3.
IconDrawing drawingOfSize(qreal size) {
    const qreal cell = size / 2.0;
    const qreal gap = size / 16.0;
    const QColor colours[] = {QColor(0x2b, 0x6c, 0xb0), QColor(0x3f, 0x9c, 0x7a),
                              QColor(0xe0, 0x8e, 0x2b), QColor(0xc2, 0x45, 0x45)};
    IconDrawing drawing{};
    for (int i = 0; i < 4; ++i) {
        drawing.tiles[i] = {
            QRectF((i % 2) * cell + gap / 2, (i / 2) * cell + gap / 2, cell - gap, cell - gap),
            colours[i]};
    }
    drawing.corner = gap;
    drawing.link = QLineF(cell / 2, cell / 2, size - cell / 2, size - cell / 2);
    drawing.linkWidth = size / 10.0;
    return drawing;
}

// The viewBox matches this size, so the SVG scales cleanly from it.
constexpr int kSvgSize = 256;

} // namespace

QImage AppIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves its pixels uninitialised, so this fill gives the corners outside the rounded
    // tiles a transparent background.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const IconDrawing drawing = drawingOfSize(size);
    for (const auto& tile : drawing.tiles) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tile.colour);
        painter.drawRoundedRect(tile.rect, drawing.corner, drawing.corner);
    }
    // The line is drawn after the tiles so that it lies on top of them.
    painter.setPen(QPen(Qt::white, drawing.linkWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(drawing.link);
    return image;
}

QString AppIconSvg() {
    const IconDrawing drawing = drawingOfSize(kSvgSize);
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                 "height=\"%1\" viewBox=\"0 0 %1 %1\">\n")
                      .arg(kSvgSize);
    for (const auto& tile : drawing.tiles) {
        svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" "
                              "fill=\"%6\"/>\n")
                   .arg(tile.rect.x())
                   .arg(tile.rect.y())
                   .arg(tile.rect.width())
                   .arg(tile.rect.height())
                   .arg(drawing.corner)
                   .arg(tile.colour.name());
    }
    svg += QStringLiteral("  <line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"#ffffff\" "
                          "stroke-width=\"%5\" stroke-linecap=\"round\"/>\n")
               .arg(drawing.link.x1())
               .arg(drawing.link.y1())
               .arg(drawing.link.x2())
               .arg(drawing.link.y2())
               .arg(drawing.linkWidth);
    return svg + QLatin1String("</svg>\n");
}

QIcon AppIcon() {
    QIcon icon;
    // QIcon chooses the pixmap closest to the size it is asked for.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
    return icon;
}

} // namespace tl
