#include "platform/pictures.h"

#include "os/runtime_error.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>

namespace tl {

namespace {

constexpr int kInvalidPicture = 481;

// Cursor and icon files share one layout: a 6-byte directory header (reserved, type,
// count) and 16-byte entries. For cursors (type 2) the entry's planes and bit-count
// fields hold the hot spot.
struct HotSpot {
    bool present = false;
    int x = 0;
    int y = 0;
};

HotSpot readHotSpot(const QByteArray& head) {
    if (head.size() < 14)
        return {};
    const auto byte = [&](int i) { return static_cast<unsigned char>(head[i]); };
    const int type = byte(2) | byte(3) << 8;
    if (type != 2)
        return {};
    return {true, byte(10) | byte(11) << 8, byte(12) | byte(13) << 8};
}

} // namespace

QCursor LoadPointerFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RuntimeError(err::kPathFileAccess);
    const HotSpot hotSpot = readHotSpot(file.peek(14));

    // Qt's icon reader reads cursor files too, but only when told the format.
    QImageReader reader(&file, "ico");
    const QImage image = reader.read();
    if (image.isNull())
        throw RuntimeError(kInvalidPicture, QStringLiteral("Invalid picture"));
    const QPixmap pixmap = QPixmap::fromImage(image);
    if (hotSpot.present && hotSpot.x < pixmap.width() && hotSpot.y < pixmap.height())
        return QCursor(pixmap, hotSpot.x, hotSpot.y);
    return QCursor(pixmap);
}

} // namespace tl
