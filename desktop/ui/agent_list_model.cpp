/*
 * Answers views from a vector of agent rows and signals what changed, with a model reset for a new
 * list but row-level signals for edits and deletions, so that the selection of the other rows
 * survives those.
 */
#include "agent_list_model.h"

#include <algorithm>
#include <functional>

namespace kelvane::desktop {

int AgentListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AgentListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  const Row& r = At(index.row());
  switch (index.column()) {
    case 0:
      return r.AgentID;
    case 1:
      return r.AgentName;
    case 2:
      return r.Department;
    case 3:
      return r.IPAddress;
    case 4:
      return r.Comment;
    default:
      return {};
  }
}

void AgentListModel::Reset(std::vector<Row> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void AgentListModel::SetRow(int row, Row value) {
  if (row < 0 || row >= rowCount()) return;
  rows_[static_cast<std::size_t>(row)] = std::move(value);
  Q_EMIT dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

// A repeated position would delete a neighbour: with {2, 2} the second pass erases the row that
// has just moved up into position 2. Positions outside the list are skipped.
void AgentListModel::RemoveRows(std::vector<int> rows) {
  // From the bottom, so that the positions still to remove stay valid.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  for (const int row : rows) {
    if (row < 0 || row >= rowCount()) continue;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
  }
}

}  // namespace kelvane::desktop
