#pragma once

#include <QString>
#include <vector>

#include "captioned_table_model.h"

namespace kelvane::desktop {

// The agents page's list: one row per agent found, five shown columns
// (AgentID, AgentName, department name, IPAddress, Comment) and the row's
// hidden ID and DepartID.
class AgentListModel : public CaptionedTableModel {
  Q_OBJECT

 public:
  struct Row {
    QString AgentID;
    QString AgentName;
    QString Department;
    QString IPAddress;
    QString Comment;
    long long ID = 0;
    long long DepartID = -1;
  };
  static constexpr int kColumnCount = 5;

  explicit AgentListModel(QObject* parent = nullptr) : CaptionedTableModel(kColumnCount, parent) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  void Reset(std::vector<Row> rows);
  const Row& At(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  void SetRow(int row, Row value);
  // Removes these rows (any order, no repeats).
  void RemoveRows(std::vector<int> rows);

 private:
  std::vector<Row> rows_;
};

}  // namespace kelvane::desktop
