// Joins files through the window's "Start Joining", offscreen, and prints how long the run took
// from the press to "Done." in seconds. bench/window_join.py runs it beside cat and the joiner.
//
//   bench_window_join APPLICATION_FOLDER OUTPUT_FOLDER INPUT...
#include "app/form1.h"
#include "tests/support/scripted_platform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <cstdio>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 5) {
        std::fputs("usage: bench_window_join APPLICATION_FOLDER OUTPUT_FOLDER INPUT...\n", stderr);
        return 2;
    }
    tl::test::ScriptedPlatform platform;
    tl::Form1 window(platform, arguments[1]);
    window.Text1->setText(arguments[2]);
    window.ListView1->items().add(arguments.mid(3));

    // The user presses the button on a window that is already up.
    window.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    window.PushButton2->click();
    while (window.JoinRunning())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;

    if (platform.messageTexts() != QStringList{QStringLiteral("Done.")}) {
        std::fprintf(stderr, "the run did not end in \"Done.\": %s\n",
                     qPrintable(platform.messageTexts().join(QLatin1String(" | "))));
        return 1;
    }
    std::printf("%.4f\n", seconds);
    return 0;
}
