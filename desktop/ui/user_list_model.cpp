/*
 * Serves a stored vector of account rows to a view as display text, and replaces the whole vector
 * at once through Reset.
 */
#include "user_list_model.h"

namespace kelvane::desktop {

int UserListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent has no children, which stops a tree view from repeating the
  // rows under each account.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant UserListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  const Row& r = At(index.row());
  switch (index.column()) {
    case 0:
      return r.UserName;
    case 1:
      return r.Admin;
    case 2:
      return r.View;
    case 3:
      return r.Search;
    case 4:
      return r.Play;
    case 5:
      return r.Download;
    case 6:
      return r.Delete;
    case 7:
      return r.Comment;
    case kIDColumn:
      return QString::number(r.ID);
    default:
      return {};
  }
}

void UserListModel::Reset(std::vector<Row> rows) {
  // The swap must stay between these two calls, so that views drop their old indexes before using
  // the new rows.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

}  // namespace kelvane::desktop
