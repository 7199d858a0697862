/*
 * Keeps the last built row of each channel and compares every new one with it, so that views
 * repaint only where something shown differs. Reset fixes the shown columns and builds the map
 * from monitor column id to model column; UpdateRow uses that map to turn changed cells into a
 * range of columns, and data reads the stored rows back. The listening and talking marks are kept
 * beside the rows as row numbers, so moving one rewrites no row.
 */
#include "channel_list_model.h"

#include <QColor>
#include <algorithm>

namespace kelvane::desktop {
namespace {

constexpr int kListenColumn = 1;  // the first monitor column carries the listening mark
constexpr int kTalkColumn = 2;    // the second the talking mark

QString Text(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ChannelListModel::ChannelListModel(QObject* parent) : QAbstractTableModel(parent) {
  column_of_id_.fill(-1);
}

void ChannelListModel::Reset(int channels, std::vector<Column> columns) {
  beginResetModel();
  rows_.assign(static_cast<std::size_t>(std::max(channels, 0)), Item{});
  columns_ = std::move(columns);
  // Model column 0 is the state image, so shown columns are mapped from 1 on: with the ids {3, 0}
  // shown, id 3 maps to column 1, id 0 to column 2 and the rest stay -1.
  column_of_id_.fill(-1);
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const int id = columns_[c].id;
    if (id >= 0 && id < static_cast<int>(column_of_id_.size()))
      column_of_id_[static_cast<std::size_t>(id)] = static_cast<int>(c) + 1;
  }
  endResetModel();
}

// Widths are only stored here, with no signal; the view has to apply them itself.
void ChannelListModel::SetColumnWidths(const std::vector<int>& widths) {
  for (std::size_t c = 0; c < columns_.size() && c < widths.size(); ++c)
    columns_[c].width = widths[c];
}

void ChannelListModel::SetColumnCaptions(const std::vector<QString>& captions) {
  for (std::size_t c = 0; c < columns_.size() && c < captions.size(); ++c)
    columns_[c].caption = captions[c];
  // Starts at section 1, because column 0 has no caption.
  if (!columns_.empty()) emit headerDataChanged(Qt::Horizontal, 1, columnCount() - 1);
}

bool ChannelListModel::UpdateRow(int row, const core::ChannelRow& built, Shade shade) {
  if (row < 0 || row >= rowCount()) return false;
  Item& item = rows_[static_cast<std::size_t>(row)];
  // The range starts out empty, with first past the end and last at -1, and touch widens it.
  // Changes in columns 2 and 5 give one signal for 2 to 5, which also repaints 3 and 4.
  int first = columnCount();
  int last = -1;
  const auto touch = [&](int column) {
    first = std::min(first, column);
    last = std::max(last, column);
  };
  // The shade colours the background of the whole row, and a row not filled since Reset has
  // nothing shown yet, so both cases span all columns.
  if (!item.filled || item.shade != shade) {
    touch(0);
    touch(columnCount() - 1);
  }
  if (item.built.Image != built.Image) touch(0);
  // The detail view leaves column 0 without text, so a new caption matters to the icon view alone.
  if (icon_view_ && item.built.Caption != built.Caption) touch(0);
  for (std::size_t id = 0; id < built.Cells.size(); ++id) {
    const int column = column_of_id_[id];
    if (column > 0 && item.built.Cells[id] != built.Cells[id]) touch(column);
  }
  if (item.built != built) item.built = built;
  item.shade = shade;
  item.filled = true;
  // The row is already stored at this point, so a change in a hidden cell is kept even though it
  // signals nothing.
  if (last < 0) return false;
  emit dataChanged(index(row, first), index(row, last));
  return true;
}

void ChannelListModel::SetIconView(bool icon_view) {
  if (icon_view_ == icon_view) return;
  icon_view_ = icon_view;
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

// Row -1, meaning no mark, falls out here, and so does a mark column that does not exist because
// too few monitor columns are shown.
void ChannelListModel::MarkChanged(int row, int column) {
  if (row >= 0 && row < rowCount() && column < columnCount())
    emit dataChanged(index(row, column), index(row, column), {Qt::DecorationRole});
}

void ChannelListModel::SetListened(int row) {
  if (row == listened_) return;
  // The new row is stored before either signal, so a view that reads the old row during its signal
  // already finds the mark gone.
  const int old = listened_;
  listened_ = row;
  MarkChanged(old, kListenColumn);
  MarkChanged(row, kListenColumn);
}

void ChannelListModel::SetTalking(int row) {
  if (row == talking_) return;
  const int old = talking_;
  talking_ = row;
  MarkChanged(old, kTalkColumn);
  MarkChanged(row, kTalkColumn);
}

int ChannelListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ChannelListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size()) + 1;
}

QIcon ChannelListModel::Icon(int image) const {
  if (image < 0 || image >= static_cast<int>(icons_.size())) return {};
  return icons_[static_cast<std::size_t>(image)];
}

QVariant ChannelListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const Item& item = rows_[static_cast<std::size_t>(index.row())];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      if (column == 0) return icon_view_ ? Text(item.built.Caption) : QString();
      return Text(item.built.Cells[static_cast<std::size_t>(columns_[column - 1].id)]);
    case Qt::DecorationRole:
      if (column == 0) return item.filled ? Icon(item.built.Image) : QIcon();
      // The marks belong to the position, not to a monitor column id: whichever column is shown
      // first carries this one.
      if (column == kListenColumn && index.row() == listened_) return Icon(core::kImageListening);
      if (column == kTalkColumn && index.row() == talking_) return Icon(core::kImageNotRecording);
      return {};
    case Qt::BackgroundRole:
      if (!item.filled) return {};
      switch (item.shade) {
        case Shade::kEvenBox:
          return QColor(0xFF, 0xFB, 0xF0);
        case Shade::kOddBox:
          return QColor(0xD7, 0xE1, 0xFD);
        case Shade::kClosed:
          return QColor(200, 0, 0);
      }
      return {};
    case Qt::TextAlignmentRole:
      if (column == 0) return {};
      return QVariant::fromValue(columns_[column - 1].alignment | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant ChannelListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 1 || section >= columnCount()) return {};
  const Column& column = columns_[static_cast<std::size_t>(section - 1)];
  if (role == Qt::DisplayRole) return column.caption;
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
  return {};
}

}  // namespace kelvane::desktop
