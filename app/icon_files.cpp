// Writes the program's icon as the files of the desktop's icon theme, at build time:
//
//   tessellink_icon_files FOLDER
//
// gives FOLDER/scalable/apps/tessellink.svg and FOLDER/NxN/apps/tessellink.png for the sizes
// desktops look for.
#include "app/app_icon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: tessellink_icon_files FOLDER\n", stderr);
        return 2;
    }
    const QDir theme(QString::fromLocal8Bit(argv[1]));
    const QString name = QStringLiteral("apps/tessellink");
    auto folderFor = [&](const QString& size) {
        const QString path = theme.filePath(size + QLatin1Char('/') + name);
        return QDir().mkpath(QFileInfo(path).path()) ? path : QString();
    };

    QFile svg(folderFor(QStringLiteral("scalable")) + QLatin1String(".svg"));
    if (!svg.open(QIODevice::WriteOnly) || svg.write(tl::AppIconSvg().toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString png = folderFor(QStringLiteral("%1x%1").arg(size)) + QLatin1String(".png");
        if (!tl::AppIconImage(size).save(png, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(png));
            return 1;
        }
    }
    return 0;
}
