#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace kelvane::desktop {

// A table model with a fixed number of columns whose captions the page sets
// (from the language file).
class CaptionedTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  CaptionedTableModel(int columns, QObject* parent = nullptr)
      : QAbstractTableModel(parent), columns_(columns) {}

  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : columns_;
  }
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void SetHeaders(const QStringList& headers);

 private:
  int columns_;
  QStringList headers_;
};

}  // namespace kelvane::desktop
