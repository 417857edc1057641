#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPersistentModelIndex>
#include <QStringList>

namespace tl {

// The ordered list of input files: one row per file, holding only its path. Row order is
// join order, duplicates are allowed and nothing is persisted. Indices are 1-based, as
// the rows are numbered for the user; an index outside 1..count() throws RuntimeError.
class FileListModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The caption of the list's one column.
    void setColumnHeader(const QString& text);

    int count() const { return static_cast<int>(rows_.size()); }
    const QString& text(int index) const;
    void setText(int index, const QString& text);

    // Appends a row at the end.
    void add(const QString& text);
    // Appends several rows at once; far cheaper than one add() per row for long lists.
    void add(const QStringList& texts);
    // Inserts a row at index; rows from there on move down. count() + 1 appends.
    void insert(int index, const QString& text);
    void remove(int index);
    void clear();

    // What is known of a file beyond its path; every row that holds the path shows it in its
    // tooltip, below the full path. Clearing the list forgets it.
    void setDetails(const QString& path, const QString& details);

    // A reference to a row that follows it while rows move around it and becomes stale
    // once the row is removed, re-created by a move or cleared.
    QPersistentModelIndex reference(int index) const;
    // The row's current index, or 0 when the reference is stale.
    static int indexOf(const QPersistentModelIndex& reference);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void checkIndex(int index, int last) const;

    QStringList rows_;
    QHash<QString, QString> details_;
    QString header_;
};

} // namespace tl
