#pragma once

#include <QWidget>

namespace kelvane::core {
class TLanguageFile;
}

namespace kelvane::desktop {

// Page numbers of the main window's work area.
enum PageNumber : int {
  kPageAgents = 1,
  kPageSearch = 2,
  kPageLiveView = 3,
  kPageStatistic = 4,
  kPageUsers = 5,
  kPageQCTests = 6,
  kPageSimpleStat = 7,
  kPagePhoneBook = 8,
};
inline constexpr int kPageCount = 8;

// A page of the main window: created on first use, lives until the program
// ends. Its object name is its language section (TStateFrame, ...).
class MainPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  // Once, after creation.
  virtual void InitFrame() {}
  // Each time the page becomes the shown one.
  virtual void ShowFrame() {}
  // After the language file has been applied to the page.
  virtual void TranslateCaptions(const core::TLanguageFile&) {}
  // At exit, before the web server and the engine stop.
  virtual void ReleaseFrame() {}
  // The search page: sort by a shown column, as a click on its header would.
  virtual void SortByColumn(int /*column*/, bool /*ascending*/) {}
  // Its list's column set changed which columns are shown or their order.
  virtual void RebuildColumns() {}
  // Only the widths of its list's columns changed.
  virtual void ApplyColumnWidths() {}
  // The search page: the optional conditions follow the shown monitor columns.
  virtual void ArrangeSearchOptions() {}
  // The local login changed: the controls of the local-rights rule follow it.
  virtual void ApplyLocalRights() {}
};

}  // namespace kelvane::desktop
