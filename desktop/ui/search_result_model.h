#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/message_texts.h"
#include "core/model/call_log_info.h"
#include "core/model/snapshot.h"
#include "core/records/result_list.h"

namespace kelvane::desktop {

// The search page's result list as a table: one row per found record, one
// column per shown call-list column. Cells are computed from the record when
// the view draws them, so a large result costs no items. The header shows
// each column's sort mark or its fixed image.
class SearchResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  struct Column {
    int id = 0;
    std::string name;  // built-in name: every rule matches it
    QString caption;
    int width = 0;
  };

  // `texts` gives the direction texts of the cells; it outlives the model.
  SearchResultModel(const core::Snapshot<core::MessageTexts>& texts, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // New columns: headers and header images from the column rules, no sort
  // mark.
  void SetColumns(std::vector<Column> columns);
  // Only the captions and widths; the images stay.
  void SetCaptions(const std::vector<Column>& columns);
  const std::vector<Column>& Columns() const { return columns_; }

  // Adds a search's batch after the rows there are.
  void Append(std::vector<core::ACallLogInfo>&& batch);
  void Clear();
  std::size_t RecordCount() const { return records_.size(); }
  const core::ACallLogInfo& Record(int row) const {
    return records_.at(static_cast<std::size_t>(row));
  }

  // Changes the record in `row` and redraws the row.
  void Modify(int row, const std::function<void(core::ACallLogInfo&)>& change);
  // Removes the rows of records with these IDs.
  void RemoveRecords(const std::set<std::int32_t>& ids);

  // Sorts by `column` and marks its header; false for a column without a
  // comparator (the order is kept, the mark still moves).
  bool Sort(int column, bool ascending);

 private:
  const core::Snapshot<core::MessageTexts>& texts_;
  std::vector<Column> columns_;
  core::records::ResultList records_;
  int sorted_column_ = -1;
  bool sorted_ascending_ = true;
  std::map<int, QIcon> icons_;  // by image index
};

}  // namespace kelvane::desktop
