#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <string>

namespace kelvane::desktop {

// The main window's log list: the last nine log lines. Lines may come from
// any thread; they reach the list on the thread that owns the model, each
// thread's lines in the order they were added.
class LogListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kMaxLines = 9;

  explicit LogListModel(QObject* parent = nullptr);

  // Any thread.
  void AddLogLine(const std::string& line);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  const QStringList& lines() const { return lines_; }

 Q_SIGNALS:
  void lineAdded(const QString& line);

 private:
  void Append(const QString& line);

  QStringList lines_;
};

}  // namespace kelvane::desktop
