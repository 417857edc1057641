#include "filelist/file_list_view.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tl {

FileListView::FileListView(QWidget* parent) : QTreeView(parent), model_(this) {
    setModel(&model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Rows of equal height let the view lay out a list of tens of thousands of rows
    // without measuring each one.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setDragEnabled(false);
    // The column keeps the width it is given, so a long path is cut off until the user
    // widens the column past the window; the list then scrolls sideways.
    header()->setStretchLastSection(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Mouse moves are reported without a button held, too: the window's pointer rules
    // follow the pointer across the list.
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove it. Move "
                              "| line to right and out of window to reveal full names."));
}

int FileListView::selectedIndex() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : rows.front().row() + 1;
}

void FileListView::select(int index) {
    const QModelIndex row = model_.reference(index);
    selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
}

void FileListView::ensureVisible(int index) {
    scrollTo(model_.reference(index));
}

int FileListView::hitTest(const QPoint& point) const {
    // Past the list's edges the view still names a row, one scrolled out of sight there. A row
    // cut off at the bottom edge counts as outside too: a drag that reaches it scrolls the row
    // below it into view, two rows at once, and the pointer would then stand on a row it
    // skipped. Either way a slow drag would exchange rows the pointer never touched.
    const QRect shown = viewport()->rect();
    if (!shown.contains(point))
        return 0;
    const QModelIndex row = indexAt(point);
    if (!row.isValid())
        return 0;
    const QRect bounds = visualRect(row);
    return bounds.top() >= shown.top() && bounds.bottom() <= shown.bottom() ? row.row() + 1 : 0;
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    emit mouseDown();
}

void FileListView::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMove(event->position().toPoint());
    // With a button held the window drags rows itself; the view's own drag selection and
    // auto-scrolling would fight it.
    if (event->buttons() == Qt::NoButton)
        QTreeView::mouseMoveEvent(event);
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    emit mouseUp();
}

void FileListView::keyPressEvent(QKeyEvent* event) {
    emit keyDown(event->key(), event->modifiers());
    QTreeView::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags FileListView::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const {
    // A row is selected by the press alone. Between press and release a drag or a
    // double-click may have moved another row under the pointer, and the release must not
    // select that one.
    if (event && event->type() == QEvent::MouseButtonRelease)
        return QItemSelectionModel::NoUpdate;
    return QTreeView::selectionCommand(index, event);
}

bool FileListView::answerDrag(QDropEvent& event) {
    // The list only reads what is dropped. A move would tell the file manager that the
    // files are ours now, and some delete their originals then; a copy never does.
    Qt::DropAction effect =
        event.possibleActions().testFlag(Qt::CopyAction) ? Qt::CopyAction : event.proposedAction();
    if (event.mimeData() == nullptr)
        effect = Qt::IgnoreAction;
    else
        emit dragOver(*event.mimeData(), effect);
    if (effect == Qt::IgnoreAction) {
        event.ignore();
        return false;
    }
    event.setDropAction(effect);
    event.accept();
    return true;
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
    answerDrag(*event);
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
    answerDrag(*event);
}

void FileListView::dropEvent(QDropEvent* event) {
    if (answerDrag(*event))
        emit dropped(*event->mimeData());
}

} // namespace tl
