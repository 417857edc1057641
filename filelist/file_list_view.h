#pragma once

#include "filelist/file_list_model.h"

#include <QTreeView>
#include <functional>

class QMimeData;

namespace tl {

// The file list on the window: a one-column report list over a FileListModel. Row
// indices are 1-based, as in the model; 0 means "no row".
class FileListView : public QTreeView {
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
    // The row under a point of the list's viewport, or 0 when there is none.
    int hitTest(const QPoint& point) const;

    // Drops from other programs. While data is dragged over the list, dragOver may set
    // the effect to Qt::IgnoreAction to refuse it: the pointer then shows that nothing
    // can be dropped. drop receives what was released over the list.
    std::function<void(const QMimeData& data, Qt::DropAction& effect)> dragOver;
    std::function<void(const QMimeData& data)> drop;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Qt::DropAction dropEffect(const QDropEvent& event) const;

    FileListModel model_;
};

} // namespace tl
