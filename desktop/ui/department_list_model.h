#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <span>
#include <vector>

#include "core/db/department_table.h"

namespace kelvane::desktop {

// The departments tab's list: running number from 1, DepartmentName,
// Comment, and the row's hidden ID. The agents page looks departments up in
// it, so a renamed row is renamed for the page at once.
class DepartmentListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumnCount = 3;

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  void SetHeaders(const QStringList& headers);
  void Reset(std::vector<core::Department> rows);
  std::span<const core::Department> Departments() const { return rows_; }
  void SetNameAndComment(int row, std::string name, std::string comment);
  void Remove(int row);

 private:
  std::vector<core::Department> rows_;
  QStringList headers_;
};

}  // namespace kelvane::desktop
