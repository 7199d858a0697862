#pragma once

#include <span>
#include <vector>

#include "captioned_table_model.h"
#include "core/seating/seating_templates.h"

namespace kelvane::desktop {

// The seating tab's seat rows of one template: channel, line name, agent
// ID, agent name and comment.
class SeatListModel : public CaptionedTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumnCount = 5;

  explicit SeatListModel(QObject* parent = nullptr) : CaptionedTableModel(kColumnCount, parent) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  void Reset(std::vector<core::SeatRow> rows);
  std::span<const core::SeatRow> Rows() const { return rows_; }
  void Append(core::SeatRow row);
  void RemoveLast();
  void SetRow(int row, core::SeatRow seat);

 private:
  std::vector<core::SeatRow> rows_;
};

}  // namespace kelvane::desktop
