// bench_add_folder FOLDER EXTENSION
//
// Presses "Add All FLV Files In Folder" on FOLDER in the real window (offscreen, the input
// box and the folder dialog answered by the scripted platform) and prints, one "key value"
// per line:
//   rows        the rows the list holds afterwards
//   add_seconds the time the handler took
//   add_cpu     the processor time (user and system) the handler took, in seconds
//   turns       how often the event loop ran meanwhile (a timer ticks on every turn)
//   longest_ms  the longest time the window waited for its event loop during the handler
//   edit_ms     the mean time to move one row in the middle of the full list down by one
//               and repaint, as "Move Down" does
#include "app/form1.h"
#include "tests/support/scripted_platform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>
#include <ctime>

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

    FileListModel& list = form.ListView1->items();
    constexpr int kMoves = 50;
    const int middle = list.count() / 2;
    QElapsedTimer editClock;
    editClock.start();
    for (int i = 0; i < kMoves && middle > 0; ++i) {
        const QString row = list.text(middle);
        list.remove(middle);
        list.insert(middle + 1, row);
        form.ListView1->select(middle + 1);
        form.ListView1->ensureVisible(middle + 1);
        form.ListView1->viewport()->repaint();
    }
    const double editMs = static_cast<double>(editClock.nsecsElapsed()) / 1e6 / kMoves;

    QTextStream out(stdout);
    out << "rows " << list.count() << '\n'
        << "add_seconds " << static_cast<double>(added) / 1e9 << '\n'
        << "add_cpu " << addCpu << '\n'
        << "turns " << turns << '\n'
        << "longest_ms " << static_cast<double>(longest) / 1e6 << '\n'
        << "edit_ms " << editMs << '\n';
    return platform.messages.empty() ? 0 : 1;
}
