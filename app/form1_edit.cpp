// Editing the list (Move Up, Move Down, Clear List, Delete, double-click), dragging rows
// with the mouse, and the window's pointer rules.
#include "app/form1.h"
#include "app/mouse_move_hook.h"
#include "fsutil/path.h"
#include "platform/pictures.h"
#include "shell/error_trap.h"

namespace tl {

namespace {

// While a drag exchanges rows near these screen lines, the list scrolls one row on.
constexpr int kScrollUpAbove = 305;
constexpr int kScrollDownBelow = 364;

// The hand over the buttons; the hourglass of a long operation always wins.
void HandRule(MousePointer& pointer) {
    if (!pointer.busy())
        pointer.set(MousePointer::kCustom);
}

// The default pointer over the window, the frame and the list.
void ResetRule(MousePointer& pointer) {
    if (!pointer.busy())
        pointer.set(MousePointer::kDefault);
}

} // namespace

void Form1::connectEdit() {
    connect(PushButton5, &QPushButton::clicked, this, [this] { PushButton5_Click(); });
    connect(PushButton6, &QPushButton::clicked, this, [this] { PushButton6_Click(); });
    connect(PushButton10, &QPushButton::clicked, this, [this] { PushButton10_Click(); });
    connect(ListView1, &FileListView::keyDown, this,
            [this](int key, Qt::KeyboardModifiers shift) { ListView1_KeyDown(key, shift); });
    connect(ListView1, &FileListView::doubleClicked, this, [this] { ListView1_DblClick(); });
    connect(ListView1, &FileListView::pressed, this, [this] { ListView1_ItemClick(); });
    connect(ListView1, &FileListView::mouseDown, this, [this] { ListView1_MouseDown(); });
    connect(ListView1, &FileListView::mouseMove, this,
            [this](const QPoint& position) { ListView1_MouseMove(position); });
    connect(ListView1, &FileListView::mouseUp, this, [this] { ListView1_MouseUp(); });

    for (QPushButton* button : {PushButton1, PushButton2, PushButton3, PushButton4, PushButton5,
                                PushButton6, PushButton10, PushButton11})
        HookMouseMove(*button, [this] { PushButton_MouseMove(); });
    HookMouseMove(*this, [this] { Form_MouseMove(); });
    HookMouseMove(*Frame1, [this] { Frame1_MouseMove(); });
}

void Form1::PushButton5_Click() {
    moveSelectedRow(HandlerLocation("PushButton5_Click"), -1);
}

void Form1::PushButton6_Click() {
    moveSelectedRow(HandlerLocation("PushButton6_Click"), +1);
}

void Form1::moveSelectedRow(const QString& location, int offset) {
    ErrorTrap trap(platform_, location);
    FileListModel& rows = ListView1->items();

    if (trap.test(100, [&] { return mousePointer_.busy(); }))
        return;
    if (trap.test(102, [&] { return rows.count() == 0; }))
        return;
    int n = 0;
    trap.step(104, [&] { n = ListView1->selectedIndex(); });
    if (n == 0)
        return;
    if (trap.test(106, [&] { return offset < 0 ? n <= 1 : n >= rows.count(); })) {
        trap.step(118, [&] { ListView1->setFocus(); });
        return;
    }
    // The row is re-created at its new place, above or below its neighbour, and the old
    // one removed; a drag row that pointed to it is gone with it.
    const int target = n + offset;
    trap.step(108, [&] { rows.insert(offset < 0 ? target : target + 1, rows.text(n)); });
    trap.step(110, [&] { rows.remove(offset < 0 ? n + 1 : n); });
    trap.step(112, [&] { ListView1->select(target); });
    trap.step(114, [&] { ListView1->ensureVisible(target); });
    trap.step(116, [&] { ListView1->setFocus(); });
}

void Form1::PushButton10_Click() {
    ErrorTrap trap(platform_, HandlerLocation("PushButton10_Click"));
    if (trap.test(100, [&] { return mousePointer_.busy(); }))
        return;
    trap.step(100, [&] { ListView1->items().clear(); });
}

void Form1::ListView1_KeyDown(int key, Qt::KeyboardModifiers) {
    // Shift, Ctrl and Alt make no difference; every other key is the list's own.
    if (key == Qt::Key_Delete)
        removeSelectedRow();
}

void Form1::ListView1_DblClick() {
    removeSelectedRow();
}

void Form1::removeSelectedRow() {
    if (mousePointer_.busy())
        return;
    const int n = ListView1->selectedIndex();
    if (n == 0)
        return;
    ListView1->items().remove(n);
    // The view would select a neighbour in its place, and a second Delete would then
    // remove a row the user never picked.
    ListView1->selectionModel()->clearSelection();
}

void Form1::ListView1_ItemClick() {
    try {
        ListView1->setCursor(
            LoadPointerFile(applicationFolder_ + kPathSeparator + QLatin1String("drag.ico")));
    } catch (const RuntimeError&) {
        // Without its picture the list keeps the pointer it has; dragging works all the same.
    }
    const int selected = ListView1->selectedIndex();
    dragRow_ = selected != 0 ? ListView1->items().reference(selected) : QPersistentModelIndex();
}

void Form1::ListView1_MouseDown() {
    dragFlag_ = true;
}

void Form1::ListView1_MouseMove(const QPoint& position) {
    ResetRule(mousePointer_);
    if (!dragFlag_)
        return;

    FileListModel& rows = ListView1->items();
    const int hover = ListView1->hitTest(position);
    const int drag = FileListModel::indexOf(dragRow_);
    // Equal texts are never exchanged: that keeps a row dragged over its duplicate (or
    // over itself) where it is.
    if (hover == 0 || drag == 0 || rows.text(hover) == rows.text(drag))
        return;

    const QString dragged = rows.text(drag);
    rows.setText(drag, rows.text(hover));
    rows.setText(hover, dragged);
    ListView1->select(hover);
    dragRow_ = rows.reference(hover);

    const int y = platform_.cursorPos().y();
    if (y < kScrollUpAbove && hover > 1)
        ListView1->ensureVisible(hover - 1);
    else if (y > kScrollDownBelow && hover + 1 <= rows.count())
        ListView1->ensureVisible(hover + 1);
}

void Form1::ListView1_MouseUp() {
    dragFlag_ = false;
    ListView1->setCursor(Qt::ArrowCursor);
}

void Form1::PushButton_MouseMove() {
    HandRule(mousePointer_);
}

void Form1::Form_MouseMove() {
    ResetRule(mousePointer_);
}

void Form1::Frame1_MouseMove() {
    ResetRule(mousePointer_);
}

} // namespace tl
