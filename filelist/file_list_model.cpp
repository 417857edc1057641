/*
 * Keeps the input files as a QStringList of paths and shows it to Qt as a flat table with one
 * column. Alongside sit a hash of tooltip details keyed by path and the header caption. The public
 * methods take 1-based indices and turn them into Qt's 0-based rows. Every change is wrapped in
 * the begin/end calls or change signals that attached views need to stay in step. checkIndex
 * checks each public index and throws before any state changes, so a failed call leaves the list
 * as it was.
 */
#include "filelist/file_list_model.h"

#include "os/runtime_error.h"

namespace tl {

namespace {
constexpr int kIndexOutOfBounds = 35600;
}

void FileListModel::setColumnHeader(const QString& text) {
    header_ = text;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

// `last` is count() for rows that must exist and count() + 1 for insert; with 3 rows, insert(4)
// passes and appends, while text(4) throws.
void FileListModel::checkIndex(int index, int last) const {
    if (index < 1 || index > last)
        throw RuntimeError(kIndexOutOfBounds, QStringLiteral("Index out of bounds"));
}

const QString& FileListModel::text(int index) const {
    checkIndex(index, count());
    return rows_[index - 1];
}

void FileListModel::setText(int index, const QString& text) {
    checkIndex(index, count());
    rows_[index - 1] = text;
    const QModelIndex changed = this->index(index - 1, 0);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void FileListModel::add(const QString& text) {
    insert(count() + 1, text);
}

void FileListModel::add(const QStringList& texts) {
    if (texts.isEmpty())
        return;
    // The range announced is 0-based and inclusive: with 3 rows and 2 texts it is rows 3..4, so it
    // must be computed before append changes count().
    beginInsertRows({}, count(), count() + static_cast<int>(texts.size()) - 1);
    rows_.append(texts);
    endInsertRows();
}

void FileListModel::insert(int index, const QString& text) {
    checkIndex(index, count() + 1);
    beginInsertRows({}, index - 1, index - 1);
    rows_.insert(index - 1, text);
    endInsertRows();
}

void FileListModel::remove(int index) {
    checkIndex(index, count());
    beginRemoveRows({}, index - 1, index - 1);
    rows_.removeAt(index - 1);
    endRemoveRows();
}

// Details are keyed by path rather than row, so they follow a path through moves and show on every
// duplicate of it.
void FileListModel::setDetails(const QString& path, const QString& details) {
    details_.insert(path, details);
    // Any row may hold the path, so the whole column's tooltips are refreshed; with no rows,
    // index(count() - 1, 0) would be invalid, hence the check.
    if (count() > 0)
        emit dataChanged(index(0, 0), index(count() - 1, 0), {Qt::ToolTipRole});
}

// A reset rather than a row removal turns every QPersistentModelIndex from reference() stale at
// once.
void FileListModel::clear() {
    beginResetModel();
    rows_.clear();
    details_.clear();
    endResetModel();
}

QPersistentModelIndex FileListModel::reference(int index) const {
    checkIndex(index, count());
    return QPersistentModelIndex(this->index(index - 1, 0));
}

// A valid persistent index has its row kept up to date by the model's insert/remove signals, so
// this needs no lookup.
int FileListModel::indexOf(const QPersistentModelIndex& reference) {
    return reference.isValid() ? reference.row() + 1 : 0;
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // Rejects indices from other models or stale rows beyond the list, which would otherwise read
    // past rows_.
    if (!index.isValid() || index.column() != 0 || index.row() >= count())
        return {};
    const QString& path = rows_[index.row()];
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return path;
    if (role == Qt::ToolTipRole) {
        // The column cuts long paths off on the right, where the file's name is.
        const QString details = details_.value(path);
        return details.isEmpty() ? path : path + QLatin1Char('\n') + details;
    }
    return {};
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::EditRole)
        return false;
    // Goes through setText so the edit emits dataChanged just like a direct call.
    setText(index.row() + 1, value.toString());
    return true;
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0 &&
        !header_.isEmpty())
        return header_;
    return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the list as a whole, which takes drops; rows carry no
    // ItemIsEditable, so views open no editor on them.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace tl
