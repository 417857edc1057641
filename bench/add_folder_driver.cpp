// bench_add_folder FOLDER EXTENSION: the driver of bench/add_folder.sh.
//
// Presses "Add All FLV Files In Folder" on FOLDER in the real window (offscreen, the input
// box and the folder dialog answered by the scripted platform) and prints, one "key value"
// per line:
//   rows        the rows the list holds afterwards
//   add_seconds the time the handler took
//   add_cpu     the processor time (user and system) the handler took, in seconds
//   turns       how often the event loop ran meanwhile (a timer ticks on every turn)
//   longest_ms  the longest time the window waited for its event loop during the handler
//   move_down_ms, delete_ms, scroll_ms
//               the mean time of "Move Down", of the Delete key and of a jump of the
//               scroll bar on the full list, each with the repaint that follows
#include "app/form1.h"
#include "tests/support/scripted_platform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextStream>
#include <QTimer>
#include <ctime>
#include <functional>

using namespace tl;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 3) {
        QTextStream(stderr) << "usage: bench_add_folder FOLDER EXTENSION\n";
        return 2;
    }
    test::ScriptedPlatform platform;
    platform.inputAnswers.push_back(QString::fromLocal8Bit(argv[2]));
    platform.folderAnswers.push_back(QString::fromLocal8Bit(argv[1]));

    Form1 form(platform, QCoreApplication::applicationDirPath());
    form.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 longest = 0;
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTurn);
        lastTurn = now;
        ++turns;
    });
    ticker.start();
    clock.start();
    const std::clock_t cpuStart = std::clock();
    form.PushButton4->click();
    const qint64 added = clock.nsecsElapsed();
    const double addCpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    longest = std::max(longest, added - lastTurn);
    ticker.stop();

    // The full list under the editing commands, each followed by a repaint.
    FileListView& view = *form.ListView1;
    const auto msPerStep = [&](const std::function<void(int)>& step) {
        constexpr int kSteps = 50;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kSteps; ++i) {
            step(i);
            view.viewport()->repaint();
        }
        return static_cast<double>(timer.nsecsElapsed()) / 1e6 / kSteps;
    };
    const int rows = view.items().count();
    view.select(rows / 2);
    const double moveMs = msPerStep([&](int) { form.PushButton6->click(); });
    const double deleteMs = msPerStep([&](int) {
        view.select(rows / 3);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &press);
    });
    QScrollBar& scrollBar = *view.verticalScrollBar();
    const double scrollMs =
        msPerStep([&](int i) { scrollBar.setValue(scrollBar.maximum() * (i % 10) / 10); });

    QTextStream out(stdout);
    out << "rows " << rows << '\n'
        << "add_seconds " << static_cast<double>(added) / 1e9 << '\n'
        << "add_cpu " << addCpu << '\n'
        << "turns " << turns << '\n'
        << "longest_ms " << static_cast<double>(longest) / 1e6 << '\n'
        << "move_down_ms " << moveMs << '\n'
        << "delete_ms " << deleteMs << '\n'
        << "scroll_ms " << scrollMs << '\n';
    return platform.messages.empty() ? 0 : 1;
}
