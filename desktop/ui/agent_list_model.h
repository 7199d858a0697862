#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <vector>

namespace kelvane::desktop {

// The agents page's list: one row per agent found, five shown columns
// (AgentID, AgentName, department name, IPAddress, Comment) and the row's
// hidden ID and DepartID.
class AgentListModel : public QAbstractTableModel {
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

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  void SetHeaders(const QStringList& headers);
  void Reset(std::vector<Row> rows);
  const Row& At(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  void SetRow(int row, Row value);
  // Removes these rows (any order, no repeats).
  void RemoveRows(std::vector<int> rows);

 private:
  std::vector<Row> rows_;
  QStringList headers_;
};

}  // namespace kelvane::desktop
