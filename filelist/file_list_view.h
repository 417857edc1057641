#pragma once

#include "filelist/file_list_model.h"

#include <QTreeView>

class QMimeData;

namespace tl {

// The file list on the window: a one-column report list over a FileListModel. Row
// indices are 1-based, as in the model; 0 means "no row".
class FileListView : public QTreeView {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    FileListModel& items() { return model_; }
    const FileListModel& items() const { return model_; }

    // The selected row, or 0 when no row is selected.
    int selectedIndex() const;
    // Selects the row and makes it the current one.
    void select(int index);
    // Scrolls the row into view.
    void ensureVisible(int index);
    // The row under a point of the list's viewport, or 0 when there is none: for a point
    // outside the viewport, and for a row the viewport shows only in part.
    int hitTest(const QPoint& point) const;

signals:
    // The list's own mouse and key events, for the window's handlers. A press on a row
    // also raises QAbstractItemView::pressed (after selecting the row), a double-click on
    // a row doubleClicked. Positions are in the coordinates of the list's viewport, the
    // ones hitTest takes.
    void mouseDown();
    void mouseMove(const QPoint& position);
    void mouseUp();
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

    // Drops from other programs. While data is dragged over the list, a handler of
    // dragOver may set the effect to Qt::IgnoreAction to refuse it: the pointer then
    // shows that nothing can be dropped. dropped brings what was released over the list.
    void dragOver(const QMimeData& mime, Qt::DropAction& effect);
    void dropped(const QMimeData& mime);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Asks the handlers whether the list takes what is dragged, and tells the platform.
    bool answerDrag(QDropEvent& event);

    FileListModel model_;
};

} // namespace tl
