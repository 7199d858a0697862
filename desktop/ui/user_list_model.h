#pragma once

#include <QString>
#include <vector>

#include "captioned_table_model.h"

namespace kelvane::desktop {

// The users page's list: one row per web account, eight shown columns (name,
// administrator, view, search, play, download, delete, comment) and a ninth
// that holds the account's ID, which the page keeps hidden.
class UserListModel : public CaptionedTableModel {
  Q_OBJECT

 public:
  struct Row {
    QString UserName;
    QString Admin;
    QString View;
    QString Search;
    QString Play;
    QString Download;
    QString Delete;
    QString Comment;
    long long ID = 0;
  };
  static constexpr int kShownColumns = 8;
  static constexpr int kIDColumn = 8;

  explicit UserListModel(QObject* parent = nullptr)
      : CaptionedTableModel(kShownColumns + 1, parent) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  void Reset(std::vector<Row> rows);
  const Row& At(int row) const { return rows_[static_cast<std::size_t>(row)]; }

 private:
  std::vector<Row> rows_;
};

}  // namespace kelvane::desktop
