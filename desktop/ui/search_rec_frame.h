#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/record_search.h"
#include "core/records/result_list.h"
#include "core/records/search_conditions.h"
#include "main_page.h"

class QAction;
class QLabel;
class QMenu;
class QTreeView;
class QToolButton;

namespace kelvane::core {
class CoreState;
class Recorder;
enum class TextId : std::size_t;
namespace records {
class SearchJob;
}
}  // namespace kelvane::core

namespace kelvane::desktop {

class PlayBar;
class SearchConditionsPanel;
class SearchRecordActions;
class SearchResultModel;

// The search page (TSearchRecFrame): the conditions panel on the left, the
// records found on the right. A search runs on a thread of its own; its
// rows are handed to this thread batch by batch and show while it loads. A
// new search, or the page's release, cancels the one that runs.
class TSearchRecFrame : public MainPage {
  Q_OBJECT

 public:
  explicit TSearchRecFrame(core::Recorder& recorder, QWidget* parent = nullptr);
  ~TSearchRecFrame() override;

  // The main window's call-list column chooser.
  std::function<void()> ChooseColumns;
  // Keeps the main window's sort submenu in step: the column sorted by and
  // its direction.
  std::function<void(int column, bool ascending)> SortMarked;

  void InitFrame() override;
  void ShowFrame() override;
  void TranslateCaptions(const core::TLanguageFile& language) override;
  void ReleaseFrame() override;
  // From the main window's sort submenu: `column` sorted in that direction.
  void SortByColumn(int column, bool ascending) override;
  void RebuildColumns() override;
  void ApplyColumnWidths() override;
  void ArrangeSearchOptions() override;

  // Starts a search with the panel's conditions; the rows arrive later.
  void RunSearch();
  // Whether a search is running.
  bool Searching() const { return job_ != nullptr; }
  // How the last finished search ended; none while one runs or before the first.
  const std::optional<core::records::SearchOutcome>& LastOutcome() const { return outcome_; }

  // A click on a column header (`by_user`), or a sort asked for by code with
  // the direction already set.
  void ColumnClick(int column, bool by_user);
  void ColumnRightClick(int column, const QPoint& global);

  // The line list of a mode, as its menu item fills it.
  void FillLineAgentList();
  void SetLineFilterMode(core::records::LineFilterMode mode);
  core::records::LineFilterMode LineMode() const { return line_mode_; }
  // The agents of Agents.dat in the line list: all for -1, else those of
  // the department. The list stays as it is when the file is missing.
  void LoadAgentNames(long long depart_id);
  void FillDepartmentCombo();

  void SelectAll();
  void SelectPrevious();
  void SelectNext();

  SearchConditionsPanel& Panel() { return *panel_; }
  SearchResultModel& Model() { return *model_; }
  PlayBar& Player() { return *play_bar_; }
  SearchRecordActions& RecordActions() { return *actions_; }
  QString StatusText() const;

 private:
  void CreateComponents();
  void BuildColumns();
  void UpdateStatus();
  void StopSearch();
  void BatchArrived(std::uint64_t search, std::vector<core::ACallLogInfo> batch);
  void SearchEnded(std::uint64_t search, core::records::SearchOutcome outcome);
  void MoveSelection(int step);
  std::filesystem::path AgentsFile() const;
  QString Text(core::TextId id) const;

  core::Recorder& recorder_;
  core::CoreState& state_;
  SearchResultModel* model_ = nullptr;
  SearchConditionsPanel* panel_ = nullptr;
  QToolButton* btnSearchParams_ = nullptr;
  QTreeView* lvCalls_ = nullptr;
  QLabel* statusBarSearch_ = nullptr;
  QMenu* RightClickColumnPopupMenu_ = nullptr;
  QAction* NodeSortByColumn_ = nullptr;
  QAction* NodeSelColumn_ = nullptr;
  QMenu* SearchFramePopupMenu_ = nullptr;
  PlayBar* play_bar_ = nullptr;
  SearchRecordActions* actions_ = nullptr;

  std::unique_ptr<core::records::SearchJob> job_;
  std::uint64_t search_ =
      0;  // the running search's number: late batches of an older one are dropped
  std::optional<core::records::SearchOutcome> outcome_;
  core::records::ColumnSortDirections directions_;
  core::records::LineFilterMode line_mode_ = core::records::LineFilterMode::kChannel;
  int right_clicked_column_ = -1;
  bool filling_departments_ = false;
  bool shown_before_ = false;
};

}  // namespace kelvane::desktop
