/*
 * Supplies the call list's cells and headers from a list of records and a list of columns. Text,
 * images and alignment are worked out on request from the column's built-in name, so captions can
 * change without affecting them. Each change to the rows, columns or order is wrapped in the
 * matching Qt notifications, which is what keeps views and selections in step; code that alters
 * the storage must do the same.
 */
#include "search_result_model.h"

#include <algorithm>
#include <utility>

#include "core/config/column_sets.h"
#include "core/views/call_cell_text.h"
#include "qt_text.h"
#include "search_icons.h"

namespace kelvane::desktop {
namespace {

// Keys into icons_; they must match the indexes that SearchIcons() uses.
constexpr int kSortAscendingImage = 0;
constexpr int kSortDescendingImage = 1;

// Left alignment leaves the switch by break and so is also the result for a value outside the
// enumeration.
Qt::Alignment AlignmentOf(core::ColumnAlignment alignment) {
  switch (alignment) {
    case core::ColumnAlignment::kCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case core::ColumnAlignment::kRight:
      return Qt::AlignRight | Qt::AlignVCenter;
    case core::ColumnAlignment::kLeft:
      break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

SearchResultModel::SearchResultModel(const core::Snapshot<core::MessageTexts>& texts,
                                     QObject* parent)
    : QAbstractTableModel(parent), texts_(texts), icons_(SearchIcons()) {}

// The table is flat: a valid parent is a cell, and cells have no children.
int SearchResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int SearchResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// The bounds test lets an index that has outlived its row or column give an empty value instead of
// reading past the end.
QVariant SearchResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const Column& column = columns_[static_cast<std::size_t>(index.column())];
  const core::ACallLogInfo& record = records_.at(static_cast<std::size_t>(index.row()));
  switch (role) {
    case Qt::DisplayRole:
      return ToQString(core::CallListText(column.name, record, *texts_.get()));
    // An image index without an entry in icons_ gives an empty value, so the cell shows no icon.
    case Qt::DecorationRole: {
      const auto icon = icons_.find(core::CallListImage(column.name, record));
      return icon == icons_.end() ? QVariant() : QVariant(icon->second);
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(AlignmentOf(core::CallColumnAlignment(column.name)));
    default:
      return {};
  }
}

QVariant SearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const Column& column = columns_[static_cast<std::size_t>(section)];
  switch (role) {
    case Qt::DisplayRole:
      return column.caption;
    case Qt::DecorationRole: {
      // The sort mark replaces the fixed image only on the sorted column, and only if its rule
      // allows a mark. With no sort sorted_column_ is -1, which matches no section.
      int image = core::CallColumnHeaderImage(column.name);
      if (section == sorted_column_ && core::CallColumnShowsSortMark(column.name))
        image = sorted_ascending_ ? kSortAscendingImage : kSortDescendingImage;
      const auto icon = icons_.find(image);
      return icon == icons_.end() ? QVariant() : QVariant(icon->second);
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(AlignmentOf(core::CallColumnAlignment(column.name)));
    default:
      return {};
  }
}

void SearchResultModel::SetColumns(std::vector<Column> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  // The sort mark is stored as a position, which could mean a different column in the new set. The
  // records and their order stay.
  sorted_column_ = -1;
  endResetModel();
}

// Matches by position, so the columns must come in the order already shown; with 8 columns and 6
// given, only the first 6 change. Avoiding a model reset keeps the selection.
void SearchResultModel::SetCaptions(const std::vector<Column>& columns) {
  for (std::size_t c = 0; c < columns_.size() && c < columns.size(); ++c) {
    columns_[c].caption = columns[c].caption;
    columns_[c].width = columns[c].width;
  }
  if (!columns_.empty())
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, static_cast<int>(columns_.size()) - 1);
}

// Qt expects an inclusive last row: 20 records added to 100 announce rows 100 to 119. An empty
// batch would announce a last row before the first, hence the early return.
void SearchResultModel::Append(std::vector<core::ACallLogInfo>&& batch) {
  if (batch.empty()) return;
  const int first = rowCount();
  beginInsertRows({}, first, first + static_cast<int>(batch.size()) - 1);
  records_.Append(std::move(batch));
  endInsertRows();
}

// Columns and the sort mark survive, ready for the next search.
void SearchResultModel::Clear() {
  beginResetModel();
  records_.Clear();
  endResetModel();
}

// A row out of range is ignored, including the -1 of a failed lookup. The row keeps its place even
// if the changed field is the one sorted by.
void SearchResultModel::Modify(int row, const std::function<void(core::ACallLogInfo&)>& change) {
  if (row < 0 || row >= rowCount()) return;
  change(records_.at(static_cast<std::size_t>(row)));
  Q_EMIT dataChanged(index(row, 0), index(row, std::max(columnCount() - 1, 0)));
}

void SearchResultModel::RemoveRecords(const std::set<std::int32_t>& ids) {
  if (ids.empty()) return;
  const auto removed = [&](int row) {
    return ids.contains(records_.at(static_cast<std::size_t>(row)).ID);
  };
  // Runs of rows from the last up, so the rows still to look at keep their numbers.
  for (int last = rowCount() - 1; last >= 0; --last) {
    // Neighbouring rows go in one removal. To remove rows 1, 2 and 4 of 0 to 5, the loop erases
    // row 4, then rows 1 to 2 together. Setting `last` to `first` makes the loop go on just above
    // the erased run.
    if (!removed(last)) continue;
    int first = last;
    while (first > 0 && removed(first - 1))
      --first;
    beginRemoveRows({}, first, last);
    records_.Erase(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
    endRemoveRows();
    last = first;
  }
}

// The column and direction are stored before sorting, so the header mark moves even when the
// result is false.
bool SearchResultModel::Sort(int column, bool ascending) {
  if (column < 0 || column >= columnCount()) return false;
  sorted_column_ = column;
  sorted_ascending_ = ascending;
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Read only after the signal above, because selection models may create persistent indexes in
  // response to it.
  const QModelIndexList before = persistentIndexList();
  // Selections follow their records: remember each persistent row's record.
  std::vector<const core::ACallLogInfo*> records;
  // Records are identified by address, so this relies on records_.Sort changing their order
  // without moving them in memory.
  records.reserve(static_cast<std::size_t>(before.size()));
  for (const QModelIndex& index : before)
    records.push_back(&records_.at(static_cast<std::size_t>(index.row())));
  const bool sorted = records_.Sort(columns_[static_cast<std::size_t>(column)].name, ascending);
  if (sorted && !before.isEmpty()) {
    // Built once, so each saved index needs a lookup and not a scan of the list. If a record moved
    // from row 5 to row 0, index (5, 2) becomes (0, 2).
    std::map<const core::ACallLogInfo*, int> row_of;
    for (std::size_t row = 0; row < records_.size(); ++row)
      row_of[&records_.at(row)] = static_cast<int>(row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
      after.push_back(index(row_of[records[static_cast<std::size_t>(i)]], before[i].column()));
    changePersistentIndexList(before, after);
  }
  // Sent even if nothing was sorted, since each layoutAboutToBeChanged needs its counterpart.
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
  return sorted;
}

}  // namespace kelvane::desktop
