// Editing the list on the shown window: Move Up, Move Down, Clear List, the Delete key
// and the double-click, each refused while the hourglass shows; and dragging rows with
// the mouse, with its exchanges, its stale drag row and its scrolling near the screen's
// edges.
#include "platform/pictures.h"
#include "shown_form.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>

using namespace tl;
using test::ShownForm;

namespace {

// The user commands on the list that the data-driven tests give one by one through give.
enum class Command {
    MoveUp,
    MoveDown,
    ClearList,
    Delete,
    ShiftDelete,
    CtrlDelete,
    AltDelete,
    DoubleClick,
};

// All eight commands, used to build one group of data rows per command.
const Command kAllCommands[] = {Command::MoveUp,    Command::MoveDown,    Command::ClearList,
                                Command::Delete,    Command::ShiftDelete, Command::CtrlDelete,
                                Command::AltDelete, Command::DoubleClick};

// Gives the label for a command's data rows; the empty string after the switch covers values
// outside the enumeration.
const char* name(Command command) {
    switch (command) {
    case Command::MoveUp:
        return "Move Up";
    case Command::MoveDown:
        return "Move Down";
    case Command::ClearList:
        return "Clear List";
    case Command::Delete:
        return "Delete";
    case Command::ShiftDelete:
        return "Shift+Delete";
    case Command::CtrlDelete:
        return "Ctrl+Delete";
    case Command::AltDelete:
        return "Alt+Delete";
    case Command::DoubleClick:
        return "double-click";
    }
    return "";
}

// Collects the row texts in order. The list's items are counted from 1, so text(1) is the top row.
QStringList rows(Form1& form) {
    QStringList texts;
    for (int i = 1; i <= form.ListView1->items().count(); ++i)
        texts.append(form.ListView1->items().text(i));
    return texts;
}

// The centre of a row in the list's viewport.
QPoint centreOf(Form1& form, int row) {
    // Rows are counted from 1 here, while the model index counts from 0, so row 3 is index(2, 0).
    return form.ListView1->visualRect(form.ListView1->items().index(row - 1, 0)).center();
}

// Returns a point 10 pixels below the last row's bottom edge, or at y = 10 on an empty list; x =
// 20 keeps it inside the column.
QPoint belowTheRows(Form1& form) {
    const int count = form.ListView1->items().count();
    const int y =
        count
            ? form.ListView1->visualRect(form.ListView1->items().index(count - 1, 0)).bottom() + 10
            : 10;
    return {20, y};
}

// A double-click as the platform delivers it: press, release, a press that is the second
// click, and release.
void doubleClickAt(QWidget* viewport, QPoint point) {
    // mouseDClick alone sends only the double-click event, so the single press and release that
    // come before it are sent by hand.
    QTest::mousePress(viewport, Qt::LeftButton, {}, point);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, point);
    QTest::mousePress(viewport, Qt::LeftButton, {}, point);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, point);
}

// Gives the command the way the user does. The buttons are clicked without taking the
// focus, so that the tests see where the command itself puts it.
void give(Form1& form, Command command) {
    FileListView* list = form.ListView1;
    switch (command) {
    case Command::MoveUp:
        form.PushButton5->click();
        break;
    case Command::MoveDown:
        form.PushButton6->click();
        break;
    case Command::ClearList:
        form.PushButton10->click();
        break;
    case Command::Delete:
        QTest::keyClick(list, Qt::Key_Delete);
        break;
    case Command::ShiftDelete:
        QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
        break;
    case Command::CtrlDelete:
        QTest::keyClick(list, Qt::Key_Delete, Qt::ControlModifier);
        break;
    case Command::AltDelete:
        QTest::keyClick(list, Qt::Key_Delete, Qt::AltModifier);
        break;
    case Command::DoubleClick: {
        // selectedIndex counts from 1 and is 0 when no row is selected. With nothing selected, the
        // double-click lands below the rows.
        const int selected = list->selectedIndex();
        doubleClickAt(list->viewport(), selected ? centreOf(form, selected) : belowTheRows(form));
        break;
    }
    }
}

// Fills the list, selects a row (0: none) and puts the focus on another control.
void prepare(Form1& form, const QStringList& texts, int selected) {
    // The old rows are cleared before the new ones are added, so that every test starts from
    // exactly these texts.
    form.ListView1->items().clear();
    form.ListView1->items().add(texts);
    // Clearing first makes a selected row of 0 really mean that no row is selected.
    form.ListView1->selectionModel()->clearSelection();
    if (selected)
        form.ListView1->select(selected);
    // The focus is moved off the list, so that a command which focuses the list can be told apart
    // from one that does not.
    form.PushButton1->setFocus();
}

QStringList abcd() {
    return {QStringLiteral("/v/A.flv"), QStringLiteral("/v/B.flv"), QStringLiteral("/v/C.flv"),
            QStringLiteral("/v/D.flv")};
}

// Turns each letter into a path, so "ACD" gives /v/A.flv, /v/C.flv and /v/D.flv.
QStringList ordered(const QString& letters) {
    QStringList texts;
    for (QChar letter : letters)
        texts.append(QStringLiteral("/v/%1.flv").arg(letter));
    return texts;
}

} // namespace

// The declaration lets Command be used as a QtTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(Command)

class ListEditingTest : public QObject {
    Q_OBJECT
private slots:
    // Each test function gets a newly shown window, and shown() confirms that the window appeared.
    void init() {
        form_ = std::make_unique<ShownForm>();
        QVERIFY(form_->shown());
    }
    // The window is destroyed after each test, so no selection, drag row or focus carries over to
    // the next.
    void cleanup() { form_.reset(); }

    void commandsChangeTheSelectedRow_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<bool>("listFocused");

        // Rows are written as letter strings and turned into paths by ordered, with the selected
        // row counted from 1 and 0 meaning none.
        const auto row = [](const char* name, Command command, const QString& before, int selected,
                            const QString& after, int selectedAfter, bool focused) {
            QTest::newRow(name) << command << ordered(before) << selected << ordered(after)
                                << selectedAfter << focused;
        };
        // The move rows exchange the selected row with its neighbour and keep it selected: "up:
        // bottom row" takes ABCD with row 4 selected to ABDC with row 3 selected. At either end
        // the list is unchanged, but it still gets the focus.
        row("up: one row stays", Command::MoveUp, "A", 1, "A", 1, true);
        row("down: one row stays", Command::MoveDown, "A", 1, "A", 1, true);
        row("up: top row stays", Command::MoveUp, "ABCD", 1, "ABCD", 1, true);
        row("down: bottom row stays", Command::MoveDown, "ABCD", 4, "ABCD", 4, true);
        row("up: row 2 becomes row 1", Command::MoveUp, "ABCD", 2, "BACD", 1, true);
        row("up: bottom row", Command::MoveUp, "ABCD", 4, "ABDC", 3, true);
        row("down: row 1", Command::MoveDown, "ABCD", 1, "BACD", 2, true);
        row("down: second-to-last becomes last", Command::MoveDown, "ABCD", 3, "ABDC", 4, true);
        // Clearing and deleting leave no selected row and do not put the focus on the list.
        row("clear: any length", Command::ClearList, "ABCD", 2, "", 0, false);
        row("clear: one row", Command::ClearList, "A", 1, "", 0, false);
        row("delete: middle row", Command::Delete, "ABCD", 2, "ACD", 0, false);
        row("shift+delete", Command::ShiftDelete, "ABCD", 1, "BCD", 0, false);
        row("ctrl+delete", Command::CtrlDelete, "ABCD", 4, "ABC", 0, false);
        row("alt+delete", Command::AltDelete, "ABCD", 3, "ABD", 0, false);
        row("delete: last row left", Command::Delete, "A", 1, "", 0, false);
        row("double-click: the clicked row", Command::DoubleClick, "ABCD", 3, "ABD", 0, false);
    }
    void commandsChangeTheSelectedRow() {
        QFETCH(Command, command);
        QFETCH(QStringList, before);
        QFETCH(int, selected);
        QFETCH(QStringList, after);
        QFETCH(int, selectedAfter);
        QFETCH(bool, listFocused);
        Form1& form = form_->form();
        prepare(form, before, selected);

        give(form, command);

        QCOMPARE(rows(form), after);
        QCOMPARE(form.ListView1->selectedIndex(), selectedAfter);
        if (command != Command::DoubleClick) // the click itself focuses the list
            QCOMPARE(QApplication::focusWidget() == form.ListView1, listFocused);
        QVERIFY(form_->platform().messages.empty());
    }

    // An empty list, the hourglass, and rows without a selected one: nothing changes,
    // and the focus stays where it was.
    void commandsThatChangeNothing_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("busy");
        // Each of the eight commands gets an empty-list row and an hourglass row, and each command
        // but Clear List also gets a row with nothing selected, which makes 23 rows.
        for (Command command : kAllCommands) {
            const QByteArray what = name(command);
            QTest::newRow(what + ": empty list") << command << QStringList() << 0 << false;
            QTest::newRow(what + ": hourglass") << command << abcd() << 2 << true;
            if (command != Command::ClearList)
                QTest::newRow(what + ": nothing selected") << command << abcd() << 0 << false;
        }
    }
    void commandsThatChangeNothing() {
        QFETCH(Command, command);
        QFETCH(QStringList, before);
        QFETCH(int, selected);
        QFETCH(bool, busy);
        Form1& form = form_->form();
        prepare(form, before, selected);
        if (busy)
            form.mousePointer().set(MousePointer::kHourglass);

        give(form, command);

        QCOMPARE(rows(form), before);
        // The double-click's own press can change the selection and the focus, so those two checks
        // are left out for it.
        if (command != Command::DoubleClick) {
            QCOMPARE(form.ListView1->selectedIndex(), selected);
            QCOMPARE(QApplication::focusWidget(), form.PushButton1);
        }
        // The pointer is still whatever the test set, so a refused command does not change it.
        QCOMPARE(form.mousePointer().value(), busy ? MousePointer::kHourglass : 0);
    }

    void otherKeysAreTheListsOwn() {
        Form1& form = form_->form();
        prepare(form, abcd(), 2);
        // The period has the code that the Delete key has on Windows.
        QTest::keyClick(form.ListView1, Qt::Key_Period);
        // Neither key removes a row, and the Down key afterwards shows that the list's own key
        // handling still works: row 2 selected becomes row 3.
        QTest::keyClick(form.ListView1, Qt::Key_Backspace);
        QCOMPARE(rows(form), abcd());
        QTest::keyClick(form.ListView1, Qt::Key_Down);
        QCOMPARE(form.ListView1->selectedIndex(), 3);
    }

    // With row 2 selected, a double-click that misses every row removes nothing; the removal
    // follows the clicked row rather than the selection.
    void doubleClickBelowTheRowsRemovesNothing() {
        Form1& form = form_->form();
        prepare(form, abcd(), 2);
        doubleClickAt(form.ListView1->viewport(), belowTheRows(form));
        QCOMPARE(rows(form), abcd());
    }

    void movingADuplicateMovesExactlyThatRow() {
        Form1& form = form_->form();
        prepare(form, ordered("AAB"), 2);
        // A persistent index follows its row through moves, so it marks which of the two equal
        // texts is which.
        const QPersistentModelIndex first = form.ListView1->items().reference(1);
        give(form, Command::MoveDown);
        QCOMPARE(rows(form), ordered("ABA"));
        QCOMPARE(form.ListView1->selectedIndex(), 3);
        // Selecting the second A and moving it down gives ABA. The first A is still at row 1,
        // which shows that the move works on the row's place, not on its text.
        QCOMPARE(FileListModel::indexOf(first), 1); // the other one was not touched
    }

    void movedRowIsScrolledIntoView_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("movedTo");
        QTest::newRow("up") << Command::MoveUp << 60 << 59;
        QTest::newRow("down") << Command::MoveDown << 60 << 61;
        QTest::newRow("down onto the last row") << Command::MoveDown << 99 << 100;
    }
    void movedRowIsScrolledIntoView() {
        QFETCH(Command, command);
        QFETCH(int, selected);
        QFETCH(int, movedTo);
        Form1& form = form_->form();
        QStringList texts;
        for (int i = 1; i <= 100; ++i)
            texts.append(QStringLiteral("/v/%1.flv").arg(i));
        prepare(form, texts, selected);
        form.ListView1->scrollToTop();

        give(form, command);

        QCOMPARE(form.ListView1->items().text(movedTo), texts[selected - 1]);
        QCOMPARE(form.ListView1->selectedIndex(), movedTo);
        // The centre of the moved row must lie inside the viewport, so the list must have scrolled
        // to show it.
        QVERIFY(form.ListView1->viewport()->rect().contains(centreOf(form, movedTo)));
    }

    void clearedListKeepsItsColumn() {
        Form1& form = form_->form();
        prepare(form, abcd(), 1);
        give(form, Command::ClearList);
        QCOMPARE(form.ListView1->items().count(), 0);
        QCOMPARE(form.ListView1->items().headerData(0, Qt::Horizontal, Qt::DisplayRole),
                 QVariant(QStringLiteral("FLV File(s)")));
        // Clearing removes only the rows; the single column and its caption stay.
        QCOMPARE(form.ListView1->header()->count(), 1);
    }

    // --- Dragging rows with the mouse ---

    // Released on the row it was dragged to, or past the rows: B stays selected either way,
    // also when it was selected before the press.
    void slowDragWalksTheRowDown_data() {
        QTest::addColumn<int>("selectedBefore");
        QTest::addColumn<bool>("releasedBelowTheRows");
        QTest::newRow("released on B") << 0 << false;
        QTest::newRow("released below the rows") << 0 << true;
        QTest::newRow("B selected before, released on B") << 2 << false;
        QTest::newRow("B selected before, released below the rows") << 2 << true;
    }
    void slowDragWalksTheRowDown() {
        QFETCH(int, selectedBefore);
        QFETCH(bool, releasedBelowTheRows);
        Form1& form = form_->form();
        prepare(form, abcd(), selectedBefore);
        QWidget* viewport = form.ListView1->viewport();
        // The drag starts with a press on B. Each move onto the next row exchanges the drag row
        // with the row under the pointer: ABCD becomes ACBD and then ACDB, and the selection
        // follows B to row 4.
        QTest::mousePress(viewport, Qt::LeftButton, {}, centreOf(form, 2));
        for (int row : {2, 3, 4})
            QTest::mouseMove(viewport, centreOf(form, row));
        QCOMPARE(rows(form), ordered("ACDB"));
        QCOMPARE(form.ListView1->selectedIndex(), 4);
        // Whether the release is on B's row or below all rows, it exchanges nothing more.
        const QPoint release = releasedBelowTheRows ? belowTheRows(form) : centreOf(form, 4);
        QTest::mouseMove(viewport, release);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, release);
        QCOMPARE(rows(form), ordered("ACDB"));
        QCOMPARE(form.ListView1->selectedIndex(), 4);
    }

    void jumpExchangesOnlyTheTwoRows() {
        Form1& form = form_->form();
        prepare(form, abcd(), 0);
        QWidget* viewport = form.ListView1->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, centreOf(form, 1));
        // Going straight from row 1 to row 3 exchanges just those two rows, A and C, so B stays in
        // its place.
        QTest::mouseMove(viewport, centreOf(form, 3));
        QCOMPARE(rows(form), ordered("CBAD"));
        QCOMPARE(form.ListView1->selectedIndex(), 3);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, centreOf(form, 3));
    }

    void equalTextsAreNeverExchanged() {
        Form1& form = form_->form();
        prepare(form, ordered("AAB"), 0);
        QWidget* viewport = form.ListView1->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, centreOf(form, 1));
        // A move within the drag row's own row exchanges nothing.
        QTest::mouseMove(viewport, centreOf(form, 1) + QPoint(5, 1)); // on the drag row itself
        // The row under the pointer has the same text as the drag row, so no exchange happens.
        QTest::mouseMove(viewport, centreOf(form, 2));                // on its duplicate
        QCOMPARE(rows(form), ordered("AAB"));
        QCOMPARE(form.ListView1->selectedIndex(), 1);
        // Reaching B exchanges row 1 with row 3: AAB becomes BAA, and the selection moves with the
        // dragged A to row 3.
        QTest::mouseMove(viewport, centreOf(form, 3));
        QCOMPARE(rows(form), ordered("BAA"));
        QCOMPARE(form.ListView1->selectedIndex(), 3);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, centreOf(form, 3));
    }

    void pressBelowTheRowsDragsTheLastClickedRow() {
        Form1& form = form_->form();
        prepare(form, abcd(), 0);
        QWidget* viewport = form.ListView1->viewport();
        // Clicking D makes it the drag row. The press below the rows that follows does not change
        // the drag row, so the move onto row 2 exchanges D with B and gives ADCB.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(form, 4));
        QTest::mousePress(viewport, Qt::LeftButton, {}, belowTheRows(form));
        QTest::mouseMove(viewport, centreOf(form, 2));
        QCOMPARE(rows(form), ordered("ADCB"));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, centreOf(form, 2));
    }

    // The drag row is gone once its row is removed, re-created by a move or cleared
    // away; a drag that starts without a new item click then does nothing.
    void staleDragRowDoesNothing_data() {
        QTest::addColumn<Command>("command");
        QTest::newRow("removed") << Command::Delete;
        QTest::newRow("moved up") << Command::MoveUp;
        QTest::newRow("moved down") << Command::MoveDown;
        QTest::newRow("cleared") << Command::ClearList;
    }
    void staleDragRowDoesNothing() {
        QFETCH(Command, command);
        Form1& form = form_->form();
        prepare(form, abcd(), 0);
        QWidget* viewport = form.ListView1->viewport();
        // Clicking row 2 sets the drag row before the command makes it stale.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(form, 2));
        give(form, command);
        if (command == Command::ClearList)
            form.ListView1->items().add(abcd());
        const QStringList before = rows(form);

        // The press is below the rows, so no item click sets a new drag row; passing over every
        // row must then leave the order as it was.
        QTest::mousePress(viewport, Qt::LeftButton, {}, belowTheRows(form));
        for (int row = 1; row <= form.ListView1->items().count(); ++row)
            QTest::mouseMove(viewport, centreOf(form, row));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, belowTheRows(form));
        QCOMPARE(rows(form), before);
    }

    void releaseEndsTheDragAndShowsTheArrow() {
        Form1& form = form_->form();
        prepare(form, abcd(), 0);
        QWidget* viewport = form.ListView1->viewport();
        QCOMPARE(form.ListView1->cursor().shape(), Qt::ArrowCursor);
        QTest::mousePress(viewport, Qt::LeftButton, {}, centreOf(form, 1));
        // While the button is down, the list shows the bitmap cursor loaded from the shipped
        // drag.ico.
        QCOMPARE(form.ListView1->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(form.ListView1->cursor().pixmap().toImage(),
                 LoadPointerFile(ShownForm::ShippedFile("drag.ico")).pixmap().toImage());
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, centreOf(form, 1));
        QCOMPARE(form.ListView1->cursor().shape(), Qt::ArrowCursor);

        // Once the button is released, moves no longer exchange rows.
        for (int row : {2, 3, 4}) // no button: just moves
            QTest::mouseMove(viewport, centreOf(form, row));
        QCOMPARE(rows(form), abcd());
    }

    void dragWorksWithoutItsPicture() {
        // Without drag.ico, the cursor stays an arrow, and the drag still exchanges A and B with
        // no report shown.
        QVERIFY(QFile::remove(form_->path(QStringLiteral("drag.ico"))));
        Form1& form = form_->form();
        prepare(form, abcd(), 0);
        QWidget* viewport = form.ListView1->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, centreOf(form, 1));
        QCOMPARE(form.ListView1->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(viewport, centreOf(form, 2));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, centreOf(form, 2));
        QCOMPARE(rows(form), ordered("BACD"));
        QVERIFY(form_->platform().messages.empty());
    }

    void listIsNeverADragSource() {
        Form1& form = form_->form();
        prepare(form, abcd(), 0);
        QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, {}, centreOf(form, 1));
        // The list moves rows through its own mouse handling, so Qt's drag and drop stays off.
        QVERIFY(!form.ListView1->dragEnabled());
    }

    // After an exchange the list scrolls one row when the pointer is above or below two
    // lines of the screen, whatever the window's place.
    void exchangeNearTheScreensEdgesScrolls_data() {
        QTest::addColumn<int>("screenY");
        // Each row is a screen height just on one side or the other of a scrolling threshold, so
        // the test shows which bound is strict: 304 scrolls up one row and 305 does not, 364 does
        // not scroll and 365 scrolls down one row.
        QTest::addColumn<bool>("upward"); // dragging onto the top visible row, else the bottom
        QTest::addColumn<int>("scrolled");
        QTest::newRow("above 305, onto the top row") << 304 << true << -1;
        QTest::newRow("at 305, onto the top row") << 305 << true << 0;
        QTest::newRow("at 364, onto the bottom row") << 364 << false << 0;
        QTest::newRow("below 364, onto the bottom row") << 365 << false << 1;
    }
    void exchangeNearTheScreensEdgesScrolls() {
        QFETCH(int, screenY);
        QFETCH(bool, upward);
        QFETCH(int, scrolled);
        Form1& form = form_->form();
        QStringList texts;
        for (int i = 1; i <= 100; ++i)
            texts.append(QStringLiteral("/v/%1.flv").arg(i));
        prepare(form, texts, 0);
        FileListView* list = form.ListView1;
        // Model index 39 is row 40, which is put at the top of the viewport.
        list->scrollTo(list->items().index(39, 0), QAbstractItemView::PositionAtTop);
        // hitTest returns the row, counted from 1, under a point in the viewport; the point (5, 1)
        // lies in the top visible row.
        const auto topRow = [&] { return list->hitTest(QPoint(5, 1)); };
        QCOMPARE(topRow(), 40);
        // bottomRow, counted from 1, is used as a model index and so names the next row down. The
        // loop stops when that next row reaches the viewport's bottom edge, which leaves bottomRow
        // as the last row that is fully visible.
        int bottomRow = topRow();
        while (list->visualRect(list->items().index(bottomRow, 0)).bottom() <
               list->viewport()->height())
            ++bottomRow;
        // Going up drags row 41 onto the top row 40; going down drags the row above the last fully
        // visible row onto that last row.
        const int from = upward ? 41 : bottomRow - 1;
        const int to = upward ? 40 : bottomRow;
        // The scripted pointer position on the screen, set apart from where the mouse events land
        // in the viewport, is what the scroll thresholds are measured against.
        form_->platform().cursor = QPoint(400, screenY);

        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centreOf(form, from));
        QTest::mouseMove(list->viewport(), centreOf(form, to));

        QCOMPARE(list->items().text(to), texts[from - 1]);
        // The top row moves by the expected scroll: 39, 40 or 41.
        QCOMPARE(topRow(), 40 + scrolled);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centreOf(form, to));
    }

    void withoutAnExchangeNothingScrolls() {
        Form1& form = form_->form();
        // With 100 equal texts, no move can cause an exchange.
        QStringList texts(100, QStringLiteral("/v/same.flv"));
        prepare(form, texts, 0);
        FileListView* list = form.ListView1;
        list->scrollTo(list->items().index(39, 0), QAbstractItemView::PositionAtTop);
        // The pointer is placed at the top of the screen, far past the upper threshold, yet with
        // no exchange the top row stays 40.
        form_->platform().cursor = QPoint(400, 0);
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centreOf(form, 41));
        QTest::mouseMove(list->viewport(), centreOf(form, 40));
        QCOMPARE(list->hitTest(QPoint(5, 1)), 40);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centreOf(form, 40));
    }

    // A slow drag that leaves the list past its top or bottom edge. The rows the pointer
    // passed over shift by one place each, as a move; the rows it never touched keep their
    // order, whatever the pointer's height on the screen makes the list scroll.
    void slowDragPastTheEdgeOnlyMovesTheRow_data() {
        QTest::addColumn<bool>("downward");
        QTest::addColumn<int>("screenY");
        // Both directions are tried at three pointer heights, which gives six rows.
        for (const bool downward : {true, false}) {
            const char* way = downward ? "down past the bottom" : "up past the top";
            QTest::addRow("%s, near the screen's top", way) << downward << 0;
            QTest::addRow("%s, mid-screen", way) << downward << 335;
            QTest::addRow("%s, near the screen's bottom", way) << downward << 1000;
        }
    }
    void slowDragPastTheEdgeOnlyMovesTheRow() {
        QFETCH(bool, downward);
        QFETCH(int, screenY);
        Form1& form = form_->form();
        QStringList texts;
        for (int i = 1; i <= 40; ++i)
            texts.append(QStringLiteral("/v/%1.flv").arg(i, 3, 10, QLatin1Char('0')));
        prepare(form, texts, 0);
        FileListView* list = form.ListView1;
        QWidget* viewport = list->viewport();
        const int from = downward ? 1 : 40;
        // The list scrolls so that the starting row is visible before the press.
        list->scrollTo(list->items().index(from - 1, 0));
        QVERIFY(list->hitTest(QPoint(5, viewport->height() - 1)) < 40 ||
                list->hitTest(QPoint(5, 0)) > 1); // the list must be able to scroll
        form_->platform().cursor = QPoint(400, screenY);

        const QPoint start = centreOf(form, from);
        // The drag ends 40 pixels past the viewport's bottom or top edge.
        const int end = downward ? viewport->height() + 40 : -40;
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        // Steps of 3 pixels pass over each row on the way, which makes this a slow drag.
        for (int y = start.y(); downward ? y <= end : y >= end; y += downward ? 3 : -3)
            QTest::mouseMove(viewport, QPoint(start.x(), y));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(start.x(), end));

        const QStringList after = rows(form);
        const QString dragged = texts[from - 1];
        // The dragged row must have left its starting place.
        QVERIFY(after.indexOf(dragged) != from - 1);
        QStringList others = after;
        others.removeOne(dragged);
        QStringList expected = texts;
        expected.removeOne(dragged);
        // With the dragged row taken out of both lists, the rest must be in their original order,
        // so the drag moved that one row and did not reorder the others.
        QCOMPARE(others, expected);
    }

private:
    // The shown window for the running test function, created in init and destroyed in cleanup.
    std::unique_ptr<ShownForm> form_;
};

// The moc include is needed because ListEditingTest is declared with Q_OBJECT in this .cpp file.
QTEST_MAIN(ListEditingTest)
#include "tst_list_editing.moc"
