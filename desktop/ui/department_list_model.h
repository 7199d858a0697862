#pragma once

#include <QString>
#include <span>
#include <vector>

#include "captioned_table_model.h"
#include "core/db/department_table.h"

namespace kelvane::desktop {

// The departments tab's list: running number from 1, DepartmentName,
// Comment, and the row's hidden ID. The agents page looks departments up in
// it, so a renamed row is renamed for the page at once.
class DepartmentListModel : public CaptionedTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumnCount = 3;

  explicit DepartmentListModel(QObject* parent = nullptr)
      : CaptionedTableModel(kColumnCount, parent) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  void Reset(std::vector<core::Department> rows);
  std::span<const core::Department> Departments() const { return rows_; }
  void SetNameAndComment(int row, std::string name, std::string comment);
  void Remove(int row);

 private:
  std::vector<core::Department> rows_;
};

}  // namespace kelvane::desktop
