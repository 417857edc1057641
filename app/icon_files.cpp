// Writes the program's icon as the files of the desktop's icon theme, at build time, and as
// the icon compiled into the Windows programs:
//
//   tessellink_icon_files FOLDER             FOLDER/scalable/apps/tessellink.svg and
//                                            FOLDER/NxN/apps/tessellink.png for the sizes
//                                            desktops look for
//   tessellink_icon_files --ico FILE         the Windows icon, all those sizes in one file
//   tessellink_icon_files --check-ico FILE   fails when FILE is not what --ico writes
//
// The Windows build cannot run this program, so the icon it compiles in is committed
// (app/windows/tessellink.ico); the build here checks that it is still the drawing.
#include "app/app_icon.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstdio>

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

template <typename T> void append(QByteArray& bytes, T value) {
    const T little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// An .ico file: a directory of the pictures, each stored as PNG, which Windows reads at every
// size since Vista.
QByteArray windowsIcon() {
    QList<QByteArray> pictures;
    for (int size : kSizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        tl::AppIconImage(size).save(&buffer, "PNG");
        pictures.append(png);
    }
    constexpr int kHeader = 6;
    constexpr int kEntry = 16;
    QByteArray icon;
    append<quint16>(icon, 0); // reserved
    append<quint16>(icon, 1); // an icon, not a cursor
    append<quint16>(icon, static_cast<quint16>(pictures.size()));
    auto offset = static_cast<quint32>(kHeader + kEntry * pictures.size());
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const int size = kSizes[i];
        const auto side = static_cast<quint8>(size == 256 ? 0 : size); // 0 stands for 256
        append<quint8>(icon, side);
        append<quint8>(icon, side);
        append<quint8>(icon, 0);   // no palette
        append<quint8>(icon, 0);   // reserved
        append<quint16>(icon, 1);  // colour planes
        append<quint16>(icon, 32); // bits per pixel
        append<quint32>(icon, static_cast<quint32>(pictures[i].size()));
        append<quint32>(icon, offset);
        offset += static_cast<quint32>(pictures[i].size());
    }
    for (const QByteArray& picture : pictures)
        icon.append(picture);
    return icon;
}

bool writeTheme(const QDir& theme) {
    const QString name = QStringLiteral("apps/tessellink");
    auto folderFor = [&](const QString& size) {
        const QString path = theme.filePath(size + QLatin1Char('/') + name);
        return QDir().mkpath(QFileInfo(path).path()) ? path : QString();
    };

    QFile svg(folderFor(QStringLiteral("scalable")) + QLatin1String(".svg"));
    if (!svg.open(QIODevice::WriteOnly) || svg.write(tl::AppIconSvg().toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
        return false;
    }
    for (int size : kSizes) {
        const QString png = folderFor(QStringLiteral("%1x%1").arg(size)) + QLatin1String(".png");
        if (!tl::AppIconImage(size).save(png, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(png));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && argv[1][0] != '-')
        return writeTheme(QDir(QString::fromLocal8Bit(argv[1]))) ? 0 : 1;
    const QByteArray option = argc == 3 ? QByteArray(argv[1]) : QByteArray();
    if (option != "--ico" && option != "--check-ico") {
        std::fputs("usage: tessellink_icon_files FOLDER | --ico FILE | --check-ico FILE\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (option == "--check-ico") {
        if (file.open(QIODevice::ReadOnly) && file.readAll() == windowsIcon())
            return 0;
        std::fprintf(stderr, "%s is not the drawing; write it anew with --ico\n", argv[2]);
        return 1;
    }
    if (!file.open(QIODevice::WriteOnly) || file.write(windowsIcon()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
