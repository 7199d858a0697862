#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <array>
#include <vector>

#include "core/views/channel_row.h"

namespace kelvane::desktop {

// The live view's channel list: one row per channel (row i is channel i),
// column 0 for the state image and the icon-view caption, then one column
// per shown monitor column. The detail and the icon view both show it.
// Rows are stored as built and a row reports a change only for the cells
// whose text (or image) really changed, so a pass over an unchanged table
// emits nothing.
class ChannelListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  struct Column {
    int id = 0;  // the monitor column's id: index into ChannelRow::Cells
    QString caption;
    int width = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
  };
  // Row background: by the parity of the channel's box, or a closed channel.
  enum class Shade { kEvenBox, kOddBox, kClosed };

  static constexpr int kFirstColumnWidth = 40;

  explicit ChannelListModel(QObject* parent = nullptr);

  // Empties the rows (the next pass fills them) and sets the shown columns.
  void Reset(int channels, std::vector<Column> columns);
  const std::vector<Column>& Columns() const { return columns_; }
  void SetColumnWidths(const std::vector<int>& widths);
  void SetColumnCaptions(const std::vector<QString>& captions);

  // Stores a built row; emits one dataChanged over the changed cells of the
  // row. False when nothing shown changed.
  bool UpdateRow(int row, const core::ChannelRow& built, Shade shade);
  const core::ChannelRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)].built; }

  // The icon view shows the caption in column 0; the detail view leaves it empty.
  void SetIconView(bool icon_view);
  // The marks of the listened and the talking channel (-1 none).
  void SetListened(int row);
  void SetTalking(int row);
  int Listened() const { return listened_; }
  int Talking() const { return talking_; }
  // The pictures by image index (see core::ChannelImage).
  void SetIcons(std::vector<QIcon> icons) { icons_ = std::move(icons); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Item {
    core::ChannelRow built;
    Shade shade = Shade::kEvenBox;
    bool filled = false;
  };

  QIcon Icon(int image) const;
  void MarkChanged(int row, int column);

  std::vector<Item> rows_;
  std::vector<Column> columns_;
  std::array<int, core::AMonColumnsInfo::kSize> column_of_id_{};  // -1: not shown
  std::vector<QIcon> icons_;
  int listened_ = -1;
  int talking_ = -1;
  bool icon_view_ = false;
};

}  // namespace kelvane::desktop
