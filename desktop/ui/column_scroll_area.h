#pragma once

#include <QScrollArea>

namespace kelvane::desktop {

// A scroll area for a column of controls: as wide as the column asks (it
// never scrolls sideways, so nothing is cut) and as high as the room it is
// given, scrolling up and down when that is less than the column's height.
class ColumnScrollArea : public QScrollArea {
  Q_OBJECT

 public:
  explicit ColumnScrollArea(QWidget* parent = nullptr);

  // Takes `column` as its widget and follows its size.
  void SetColumn(QWidget* column);

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int ColumnWidth() const;
};

}  // namespace kelvane::desktop
