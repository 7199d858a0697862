/*
 * Keeps the captions apart from the fixed column count, so a section beyond the captions set so
 * far yields an empty value.
 */
#include "captioned_table_model.h"

namespace kelvane::desktop {

QVariant CaptionedTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section >= 0 && section < headers_.size() ? headers_[section] : QVariant();
}

void CaptionedTableModel::SetHeaders(const QStringList& headers) {
  headers_ = headers;
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
}

}  // namespace kelvane::desktop
