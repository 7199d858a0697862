/*
 * Drives the column chooser through the main window's menu items and checks what comes of it in
 * the stored column sets, the pages' journal and the system ini file. A test hands its clicks to
 * Choose, which has them run inside the dialog's modal loop, so the checks after Choose see a
 * closed dialog. The first test edits the call list's set, the others the monitor set, and the
 * fake pages record what they were told to redo.
 */
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "common_dialogs.h"
#include "core/state/core_state.h"
#include "desktop_fixture.h"
#include "platform/ini_file.h"
#include "sel_columns_form.h"

namespace kelvane::desktop::testing {
namespace {

using ::testing::ElementsAre;

std::vector<int> ShownIds(std::span<const core::AColumnInfo> shown) {
  std::vector<int> ids;
  for (const core::AColumnInfo& c : shown)
    ids.push_back(c.Id);
  return ids;
}

class ColumnChooserTest : public DesktopTest {
 protected:
  ColumnChooserTest() {
    window_ = MakeWindow();
    window_->show();
    // Drops what building and showing the window wrote, so that the tests' ElementsAre checks see
    // only the chooser's effects.
    journal_.clear();
  }
  ~ColumnChooserTest() override { Leave(*window_); }

  SelColumnsForm& Form() { return window_->SelColumns(); }
  QListWidget* List() { return Find<QListWidget>(Form(), "checklistColumns"); }
  QPushButton* Button(const char* name) { return Find<QPushButton>(Form(), name); }
  // Runs `act` in the chooser that `item` opens.
  void Choose(const char* item, std::function<void()> act) {
    // The clicks are queued before the trigger, which returns only once the chooser has closed.
    WhenShown(Form(), std::move(act));
    Find<QAction>(*window_, item)->trigger();
  }

  std::unique_ptr<MainWindow> window_;
};

TEST_F(ColumnChooserTest, AReorderedCallListRebuildsTheSearchPageAndTheSortMenu) {
  QMenu* sort = Find<QMenu>(*window_, "NodeSortColumn");
  ASSERT_EQ(sort->actions().size(), 10 + 3);
  Choose("NodeColumns", [&] {
    ASSERT_EQ(List()->count(), 16);
    EXPECT_FALSE(Button("btnMoveUp")->isEnabled());
    // Caller (row 6) up one place, agent ID (row 10) shown, session ID wider.
    List()->setCurrentRow(6);
    Button("btnMoveUp")->click();
    EXPECT_EQ(List()->currentRow(), 5);
    List()->setCurrentRow(10);
    Button("btnShow")->click();
    List()->setCurrentRow(12);
    QLineEdit* width = Find<QLineEdit>(Form(), "editColumnWidth");
    EXPECT_EQ(width->text(), QStringLiteral("150"));
    width->clear();
    // Sent key by key because setText would bypass a validator: the x is refused and 20 remains.
    QTest::keyClicks(width, QStringLiteral("2x0"));
    EXPECT_EQ(width->text(), QStringLiteral("20"));
    Button("btnShow")->click();
    Button("btnSure")->click();
  });
  EXPECT_TRUE(Form().Saved());
  EXPECT_TRUE(Form().Changed());
  EXPECT_THAT(journal_, ElementsAre("rebuild columns 2"));
  const auto set = state_->CallColumnSet.get();
  // Row 6 moved up puts ID 6 before 5; IDs 10 and 12 join the ten shown by default, and 11 stays
  // hidden.
  EXPECT_EQ(ShownIds(set->ShownColumns()),
            std::vector<int>({0, 1, 2, 3, 4, 6, 5, 7, 8, 9, 10, 12}));
  EXPECT_EQ(set->ShownColumns().back().Width, 20);
  EXPECT_EQ(sort->actions().size(), 12 + 3);
  const platform::IniFile ini(state_->SystemIniPath());
  EXPECT_EQ(ini.read_int("CallColumnsInfo", "TotalColumnsNum", 0), 12);
  // The keys count from 1: Column6 is the sixth shown column, index 5 in the list above, which
  // holds ID 6.
  EXPECT_EQ(ini.read_int("CallColumnsInfo", "Column6", -1), 6);

  // OK without a change: only the widths are applied, and the section is written.
  journal_.clear();
  Choose("NodeColumns", [&] { Button("btnSure")->click(); });
  EXPECT_FALSE(Form().Changed());
  EXPECT_THAT(journal_, ElementsAre("column widths 2"));
}

TEST_F(ColumnChooserTest, NoShownColumnIsRefusedWithTheTextAndCancelKeepsTheSet) {
  // A copy by value, so the comparison at the end does not depend on the live set.
  const auto before = *state_->MonColumnSet.get();
  QString told;
  Choose("NodeMonCols", [&] {
    for (int row = 0; row < List()->count(); ++row) {
      List()->setCurrentRow(row);
      Button("btnHide")->click();
    }
    // The alert opens inside the click on btnSure below, so its answer has to be queued first.
    MsgForm& alert = *Form().findChild<MsgForm*>();
    WhenShown(alert, [&] {
      told = Shown(alert);
      Find<QPushButton>(alert, "btnSure")->click();
    });
    Button("btnSure")->click();
    // The refusal closes the alert alone; the chooser stays open until it is cancelled.
    EXPECT_TRUE(Form().isVisible());
    Button("btnCancel")->click();
  });
  EXPECT_EQ(told, QStringLiteral("至少有一列必须可见。请在以下列中选择，然后继续"));
  EXPECT_FALSE(Form().Saved());
  EXPECT_EQ(*state_->MonColumnSet.get(), before);
  EXPECT_TRUE(journal_.empty());
}

// The monitor set's own defaults, and the search page follows a changed set.
TEST_F(ColumnChooserTest, ResetOffersTheSetsOwnDefaultsAndALanguageKeepsTheChoice) {
  Choose("NodeMonCols", [&] {
    List()->setCurrentRow(0);
    Button("btnHide")->click();
    Button("btnSure")->click();
  });
  EXPECT_THAT(journal_, ElementsAre("rebuild columns 3", "arrange options 2"));
  EXPECT_EQ(state_->MonColumnSet.get()->ShownCount, 11);

  window_->ApplyLanguage(QStringLiteral("English"));
  EXPECT_EQ(state_->MonColumnSet.get()->ShownCount, 11);
  EXPECT_EQ(ShownIds(state_->MonColumnSet.get()->ShownColumns()).front(), 1);
  Choose("NodeMonCols", [&] {
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("Choose columns"));
    // The hidden column is listed after the 11 shown ones, so Channel has gone from row 0 to row
    // 11.
    EXPECT_EQ(List()->item(11)->text(), QStringLiteral("Channel"));
    EXPECT_EQ(List()->item(11)->checkState(), Qt::Unchecked);
    Button("btnReset")->click();
    EXPECT_EQ(List()->item(0)->text(), QStringLiteral("Channel"));
    for (int row = 0; row < List()->count(); ++row)
      EXPECT_EQ(List()->item(row)->checkState(), Qt::Checked) << row;
    Button("btnSure")->click();
  });
  EXPECT_EQ(state_->MonColumnSet.get()->ShownCount, 12);
}

}  // namespace
}  // namespace kelvane::desktop::testing
