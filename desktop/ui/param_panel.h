#pragma once

class QLabel;
class QListWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace kelvane::desktop {

class PeriodPicker;

// The statistics pages' parameter panel: "panelParam", a column of controls
// as wide as they ask, scrolling up and down, under the close button
// "btnClosePanelParam" at its top right. The page adds its own controls to
// `layout` and shows or hides the panel itself.
struct ParamPanel {
  QWidget* panel = nullptr;
  QVBoxLayout* layout = nullptr;
  QToolButton* close = nullptr;
};

ParamPanel MakeParamPanel(QWidget* page);

// The object list "listAgentLine" under its label "labelAgentLine"; the
// list takes the panel's spare height.
void AddObjectList(const ParamPanel& panel, QLabel*& label, QListWidget*& list);

// A period picker on the panel: its button, then the dates and times.
PeriodPicker* AddPeriodPicker(const ParamPanel& panel);

}  // namespace kelvane::desktop
