/*
 * Runs the program: StartUp shows the window, kept alive here until the event loop returns.
 */
#include "app/start_up.h"
#include "platform/qt_platform.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    tl::QtPlatform platform;
    const auto window = tl::StartUp(platform);
    return QApplication::exec();
}
