#pragma once

#include <vector>

#include "captioned_table_model.h"
#include "core/db/phone_book_table.h"

namespace kelvane::desktop {

// The phone book page's list: one row per contact found, four shown columns
// (PersonName, PhoneNum1, PhoneNum2, Comment) and the row's hidden UUID.
class ContactListModel : public CaptionedTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumnCount = 4;

  explicit ContactListModel(QObject* parent = nullptr)
      : CaptionedTableModel(kColumnCount, parent) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  void Reset(std::vector<core::Contact> rows);
  const core::Contact& At(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  void SetRow(int row, core::Contact value);
  // Removes these rows (any order, no repeats).
  void RemoveRows(std::vector<int> rows);

 private:
  std::vector<core::Contact> rows_;
};

}  // namespace kelvane::desktop
