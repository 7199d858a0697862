/*
 * Shows the departments as a table whose first column is computed from the row's position while
 * the others come from the stored rows. Edits address rows by position and signal the view about
 * just what they alter.
 */
#include "department_list_model.h"

#include "qt_text.h"

namespace kelvane::desktop {

int DepartmentListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant DepartmentListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  const core::Department& d = rows_[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case 0:
      // Not stored, so row 0 is always shown as 1 whatever was removed before.
      return QString::number(index.row() + 1);
    case 1:
      return ToQString(d.DepartmentName);
    case 2:
      return ToQString(d.Comment);
    default:
      return {};
  }
}

void DepartmentListModel::Reset(std::vector<core::Department> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void DepartmentListModel::SetNameAndComment(int row, std::string name, std::string comment) {
  // A row outside the list, such as -1, is ignored without a signal.
  if (row < 0 || row >= rowCount()) return;
  core::Department& d = rows_[static_cast<std::size_t>(row)];
  d.DepartmentName = std::move(name);
  d.Comment = std::move(comment);
  // Column 0 is left out, since a rename does not move the row.
  Q_EMIT dataChanged(index(row, 1), index(row, 2));
}

void DepartmentListModel::Remove(int row) {
  if (row < 0 || row >= rowCount()) return;
  // The running numbers below it change as well.
  beginResetModel();
  rows_.erase(rows_.begin() + row);
  endResetModel();
}

}  // namespace kelvane::desktop
