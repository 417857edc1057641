// The program's start-up as tessellink runs it, for tst_start_up: it starts up with the command
// line it was given and prints what the window's list then holds and how the desktop is told
// to know the window, one item a line in UTF-8, and ends.
//
//   start_up_child [FILE...]
#include "app/start_up.h"
#include "tests/support/scripted_platform.h"

#include <QApplication>
#include <cstdio>

namespace {

void print(const char* what, const QString& value) {
    std::printf("%s: %s\n", what, value.toUtf8().constData());
}

} // namespace

int main(int argc, char* argv[]) {
    // Set here: wine passes no QT_* variable on to the program.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    tl::test::ScriptedPlatform platform;
    const auto window = tl::StartUp(platform);
    print("desktop file", QGuiApplication::desktopFileName());
    print("application", QCoreApplication::applicationName());
    const tl::FileListModel& list = window->ListView1->items();
    for (int row = 1; row <= list.count(); ++row)
        print("row", list.text(row));
    return 0;
}
