#include "app/start_up.h"

#include <QApplication>
#include <QDir>

namespace tl {

std::unique_ptr<Form1> StartUp(Platform& platform) {
    // Wayland desktops know a window by its desktop file name. X11 desktops know it by its
    // window class, the application name, which the entry's StartupWMClass repeats: set here
    // so that it does not follow the name the program was started under.
    QGuiApplication::setDesktopFileName(QLatin1String(kDesktopEntryName));
    QCoreApplication::setApplicationName(QStringLiteral("tessellink"));

    auto window = std::make_unique<Form1>(
        platform, QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    window->Form_Load();
    window->AddArguments(QCoreApplication::arguments().mid(1));
    window->show();
    return window;
}

} // namespace tl
