/*
 * Serves the found contacts to a table view from one vector, whose positions are the view's row
 * numbers. Every change to the vector is paired with the matching model signal, so views stay in
 * step.
 */
#include "contact_list_model.h"

#include <algorithm>
#include <functional>

#include "qt_text.h"

namespace kelvane::desktop {

int ContactListModel::rowCount(const QModelIndex& parent) const {
  // Cells have no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  const core::Contact& c = At(index.row());
  switch (index.column()) {
    case 0:
      return ToQString(c.PersonName);
    case 1:
      return ToQString(c.PhoneNum1);
    case 2:
      return ToQString(c.PhoneNum2);
    case 3:
      return ToQString(c.Comment);
    default:
      return {};
  }
}

void ContactListModel::Reset(std::vector<core::Contact> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void ContactListModel::SetRow(int row, core::Contact value) {
  // The row is not checked here: it must be from 0 to rowCount() - 1.
  rows_[static_cast<std::size_t>(row)] = std::move(value);
  Q_EMIT dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

void ContactListModel::RemoveRows(std::vector<int> rows) {
  // From the last, so that the earlier rows keep their numbers.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  for (const int row : rows) {
    // Each row gets its own begin/end pair: rows 1, 4 and 2 go as 4, 2, 1.
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
  }
}

}  // namespace kelvane::desktop
