/*
 * Keeps the newest log lines for a list view. AddLogLine carries a line to the model's own thread,
 * where Append drops the oldest row when the list is full, adds the new one and emits lineAdded.
 */
#include "log_list_model.h"

#include <QThread>

#include "qt_text.h"

namespace kelvane::desktop {

LogListModel::LogListModel(QObject* parent) : QAbstractListModel(parent) {}

void LogListModel::AddLogLine(const std::string& line) {
  const QString text = ToQString(line);
  if (QThread::currentThread() == thread()) {
    Append(text);
    return;
  }
  QMetaObject::invokeMethod(
      this, [this, text] { Append(text); }, Qt::QueuedConnection);
}

void LogListModel::Append(const QString& line) {
  if (lines_.size() >= kMaxLines) {
    // Removal and insertion are announced as two separate changes, so the row computed below is
    // already the shifted one.
    beginRemoveRows(QModelIndex(), 0, 0);
    lines_.removeFirst();
    endRemoveRows();
  }
  const int row = static_cast<int>(lines_.size());
  beginInsertRows(QModelIndex(), row, row);
  lines_.append(line);
  endInsertRows();
  emit lineAdded(line);
}

int LogListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a row of this flat list, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant LogListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= lines_.size() || role != Qt::DisplayRole) return {};
  return lines_.at(index.row());
}

}  // namespace kelvane::desktop
