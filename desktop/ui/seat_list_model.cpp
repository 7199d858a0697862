/*
 * Holds the seat rows of a flat table and serves them as display text. The changing methods
 * announce each change to the views, so rows_ must not be altered without those signals.
 */
#include "seat_list_model.h"

#include "qt_text.h"

namespace kelvane::desktop {

int SeatListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The case numbers fix the column order and must agree with kColumnCount.
QVariant SeatListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  const core::SeatRow& s = rows_[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case 0:
      return QString::number(s.Chan);
    case 1:
      return ToQString(s.LineID);
    case 2:
      return ToQString(s.AgentID);
    case 3:
      return ToQString(s.AgentName);
    case 4:
      return ToQString(s.Comment);
    default:
      return {};
  }
}

void SeatListModel::Reset(std::vector<core::SeatRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// The new row's number is the old row count: with 3 rows it becomes row 3.
void SeatListModel::Append(core::SeatRow row) {
  const int at = rowCount();
  beginInsertRows({}, at, at);
  rows_.push_back(std::move(row));
  endInsertRows();
}

// Does nothing on an empty list, where pop_back would be undefined.
void SeatListModel::RemoveLast() {
  if (rows_.empty()) return;
  const int last = rowCount() - 1;
  beginRemoveRows({}, last, last);
  rows_.pop_back();
  endRemoveRows();
}

// Replaces a row in place and ignores one out of range; it does not append.
void SeatListModel::SetRow(int row, core::SeatRow seat) {
  if (row < 0 || row >= rowCount()) return;
  rows_[static_cast<std::size_t>(row)] = std::move(seat);
  Q_EMIT dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

}  // namespace kelvane::desktop
