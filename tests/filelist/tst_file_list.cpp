// The file list: the row operations with 1-based indices, row references that notice
// when their row is gone, and the view's selection, hit test and scrolling.
#include "filelist/file_list_view.h"
#include "os/runtime_error.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

using namespace tl;

namespace {

// Reads every row through the 1-based text accessor, from 1 up to count, so an empty model gives
// an empty list.
QStringList rows(const FileListModel& model) {
    QStringList texts;
    for (int i = 1; i <= model.count(); ++i)
        texts.append(model.text(i));
    return texts;
}

// True only when the operation throws a RuntimeError numbered 35600; a RuntimeError with any other
// number, or no throw at all, gives false, and exceptions of other types pass through to the test.
bool throwsOutOfBounds(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const RuntimeError& error) {
        return error.number() == 35600;
    }
    return false;
}

} // namespace

// Each slot builds its own model or view, so no state carries from one test to the next.
class FileListTest : public QObject {
    Q_OBJECT
private slots:
    // Traced: add gives [a], the list add gives [a, b, a], insert at 1 gives [first, a, b, a], and
    // insert at 5, one past the count of 4, appends. Then remove(2) drops the first /a and leaves
    // the later duplicate.
    void rowOperationsKeepOrderAndDuplicates() {
        FileListModel model;
        model.add(QStringLiteral("/a.flv"));
        model.add(QStringList{QStringLiteral("/b.flv"), QStringLiteral("/a.flv")});
        model.insert(1, QStringLiteral("/first.flv"));
        model.insert(5, QStringLiteral("/last.flv")); // count + 1 appends
        QCOMPARE(rows(model),
                 (QStringList{"/first.flv", "/a.flv", "/b.flv", "/a.flv", "/last.flv"}));
        model.remove(2);
        model.setText(1, QStringLiteral("/renamed.flv"));
        QCOMPARE(rows(model), (QStringList{"/renamed.flv", "/b.flv", "/a.flv", "/last.flv"}));
        model.clear();
        QCOMPARE(model.count(), 0);
    }

    // With one row, 0 and 2 lie outside for text and remove, while insert accepts up to count + 1
    // = 2, so 3 is outside.
    void indicesOutsideTheListThrow() {
        FileListModel model;
        model.add(QStringLiteral("/a.flv"));
        QVERIFY(throwsOutOfBounds([&] { model.text(0); }));
        QVERIFY(throwsOutOfBounds([&] { model.text(2); }));
        QVERIFY(throwsOutOfBounds([&] { model.remove(2); }));
        QVERIFY(throwsOutOfBounds([&] { model.insert(3, QStringLiteral("/x")); }));
        // The failed calls must leave the list as it was.
        QCOMPARE(rows(model), QStringList{QStringLiteral("/a.flv")});
    }

    // reference(2) points at /b. The insert at row 1 moves /b to row 3, and once that row is
    // removed the reference gives 0.
    void referenceFollowsItsRowUntilTheRowIsGone() {
        FileListModel model;
        model.add(QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")});
        const QPersistentModelIndex b = model.reference(2);
        model.insert(1, QStringLiteral("/new"));
        QCOMPARE(FileListModel::indexOf(b), 3);
        model.setText(3, QStringLiteral("/b2")); // a changed text keeps the row
        QCOMPARE(FileListModel::indexOf(b), 3);
        model.remove(3);
        QCOMPARE(FileListModel::indexOf(b), 0);

        // After the removal the list is [/new, /a, /c], so row 3 is /c, and clearing the list also
        // turns its reference to 0.
        const QPersistentModelIndex c = model.reference(3);
        model.clear();
        QCOMPARE(FileListModel::indexOf(c), 0);
    }

    void columnCaptionIsSetOnce() {
        FileListModel model;
        QCOMPARE(model.columnCount(), 1);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole), QVariant());
        model.setColumnHeader(QStringLiteral("FLV File(s)"));
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("FLV File(s)"));
    }

    // 200 rows in a 200-pixel view put row 150 well below the first screen. The view takes 1-based
    // rows while visualRect takes the model's 0-based row 149.
    void viewSelectsHitsAndScrolls() {
        FileListView view;
        view.items().setColumnHeader(QStringLiteral("FLV File(s)"));
        QStringList paths;
        for (int i = 1; i <= 200; ++i)
            paths.append(QStringLiteral("/videos/part%1.flv").arg(i));
        view.items().add(paths);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QCOMPARE(view.selectedIndex(), 0);
        view.select(150);
        QCOMPARE(view.selectedIndex(), 150);
        view.ensureVisible(150);
        const QRect row150 = view.visualRect(view.items().index(149, 0));
        QVERIFY(view.viewport()->rect().contains(row150.center()));
        QCOMPARE(view.hitTest(row150.center()), 150);
    }

    void hitBelowTheLastRowFindsNothing() {
        FileListView view;
        view.items().add(QStringList{QStringLiteral("/a"), QStringLiteral("/b")});
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QRect last = view.visualRect(view.items().index(1, 0));
        // Model row 1 is the second row, so its centre hits row 2.
        QCOMPARE(view.hitTest(last.center()), 2);
        QCOMPARE(view.hitTest(QPoint(last.center().x(), last.bottom() + 20)), 0);
    }

    // Only a row the list shows whole is hit: not one scrolled out past an edge, and not the
    // one cut off at the bottom.
    void hitsOnlyRowsShownWhole() {
        FileListView view;
        QStringList paths;
        for (int i = 1; i <= 200; ++i)
            paths.append(QStringLiteral("/videos/part%1.flv").arg(i));
        view.items().add(paths);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int rowHeight = view.visualRect(view.items().index(0, 0)).height();
        // The viewport is sized to about ten and a half rows below the header, so the bottom row
        // shows only in part.
        view.resize(300, 10 * rowHeight + rowHeight / 2 + view.header()->height());
        view.scrollTo(view.items().index(99, 0), QAbstractItemView::PositionAtTop);
        // QTRY waits until the scroll has taken effect and row 100 sits at the top.
        QTRY_COMPARE(view.hitTest(QPoint(5, 0)), 100);
        const QRect shown = view.viewport()->rect();
        // The loop walks 0-based indices, starting one past the top row. For example, if 1-based
        // rows 100 to 109 fit whole, it stops at index 109, which is row 110, the cut one. Row
        // 109, the number in whole, is then the last row shown whole.
        int whole = 100;
        while (view.visualRect(view.items().index(whole, 0)).bottom() <= shown.bottom())
            ++whole;
        const QRect cut = view.visualRect(view.items().index(whole, 0));
        QVERIFY2(cut.top() <= shown.bottom(), "the bottom row must be shown in part");
        const int x = 5; // on the column

        const std::pair<QPoint, int> cases[] = {
            {{x, shown.top()}, 100},
            {{x, shown.top() - 1}, 0},
            {{x, shown.top() - rowHeight * 3}, 0},
            {{x, cut.top() - 1}, whole},
            {{x, cut.top()}, 0},
            {{x, shown.bottom() + 1}, 0},
            {{x, shown.bottom() + rowHeight * 3}, 0},
            {{shown.left() - 1, shown.center().y()}, 0},
            {{shown.right() + 1, shown.center().y()}, 0},
        };
        for (const auto& [point, row] : cases) {
            // Lets pending events run before each hit test.
            QTest::qWait(0);
            // The message calls hitTest again to report the row it actually found.
            QVERIFY2(view.hitTest(point) == row,
                     qPrintable(QStringLiteral("at (%1, %2): row %3, not %4")
                                    .arg(point.x())
                                    .arg(point.y())
                                    .arg(view.hitTest(point))
                                    .arg(row)));
        }
    }

    // A row's tooltip is its full path, which the column may cut off, with what is known of
    // the file below it; the list's own hint stays for the space below the rows.
    void rowTooltipsShowTheFullPathAndDetails() {
        FileListView view;
        const QString a = QStringLiteral("/videos/") + QString(300, QLatin1Char('a')) +
                          QStringLiteral("/end.flv");
        const QString b = QStringLiteral("/videos/b.flv");
        // Path a is listed twice, so details set for that path must show on both row 1 and row 3.
        view.items().add(QStringList{a, b, a});
        // Converts a 1-based row to the model's 0-based index.
        const auto tip = [&](int row) {
            return view.items().data(view.items().index(row - 1, 0), Qt::ToolTipRole);
        };
        QCOMPARE(tip(1), QVariant(a));
        QCOMPARE(tip(2), QVariant(b));

        view.items().setDetails(a, QStringLiteral("video H.264 640x360, no audio, 0:00:10.000"));
        const QVariant detailed(a + QStringLiteral("\nvideo H.264 640x360, no audio, 0:00:10.000"));
        QCOMPARE(tip(1), detailed);
        QCOMPARE(tip(3), detailed);
        QCOMPARE(tip(2), QVariant(b));
        view.items().setText(2, a); // the details belong to the file, wherever it moves
        QCOMPARE(tip(2), detailed);

        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Sends a tooltip help event to the viewport, reads the text it shows, then hides it so
        // the next call starts with no tooltip.
        const auto shownAt = [&](const QPoint& point) {
            QHelpEvent event(QEvent::ToolTip, point, view.viewport()->mapToGlobal(point));
            QCoreApplication::sendEvent(view.viewport(), &event);
            const QString text = QToolTip::text();
            QToolTip::hideText();
            return text;
        };
        QCOMPARE(shownAt(view.visualRect(view.items().index(1, 0)).center()), detailed.toString());
        // Three rows leave room at the bottom of a 200-pixel view, so this point is below every
        // row and gets the list's own hint.
        QVERIFY(shownAt(QPoint(5, view.viewport()->height() - 5)).startsWith("Drag and drop"));

        // Clearing the list drops the stored details, so a re-added path shows only its path.
        view.items().clear();
        view.items().add(a);
        QCOMPARE(tip(1), QVariant(a));
    }

    void longPathsScrollSideways() {
        FileListView view;
        view.items().setColumnHeader(QStringLiteral("FLV File(s)"));
        view.items().add(QStringLiteral("/") + QString(400, QLatin1Char('x')) +
                         QStringLiteral(".flv"));
        view.resize(300, 200);
        // At 280 pixels the column fits inside the 300-pixel view, so the scroll bar starts with
        // no range.
        view.setColumnWidth(0, 280);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
        view.header()->resizeSection(0, 2000); // what dragging the divider does
        // QTRY is needed because the scroll range follows the section resize only once the layout
        // has been updated.
        QTRY_VERIFY(view.horizontalScrollBar()->maximum() > 0);
    }
};

// A full application rather than a GUI-less one, since the views are shown and sent tooltip
// events.
QTEST_MAIN(FileListTest)
#include "tst_file_list.moc"
