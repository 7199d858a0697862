/*
 * Builds the parameter column shared by the statistics pages. MakeParamPanel comes first; the
 * other two functions append to the layout it returns, so the order of calls is the order on
 * screen.
 */
#include "param_panel.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <initializer_list>

#include "column_scroll_area.h"
#include "period_picker.h"

namespace kelvane::desktop {

namespace {
// The object list shows this many lines before it scrolls.
constexpr int kObjectListRows = 7;
}  // namespace

ParamPanel MakeParamPanel(QWidget* page) {
  ParamPanel p;
  p.panel = new QWidget(page);
  p.panel->setObjectName(QStringLiteral("panelParam"));
  auto* outer = new QVBoxLayout(p.panel);
  outer->setContentsMargins(0, 0, 0, 0);
  p.close = new QToolButton(p.panel);
  p.close->setObjectName(QStringLiteral("btnClosePanelParam"));
  p.close->setText(QStringLiteral("关闭"));
  outer->addWidget(p.close, 0, Qt::AlignRight);
  // The controls scroll up and down in a column as wide as they ask.
  auto* scroll = new ColumnScrollArea(p.panel);
  scroll->setObjectName(QStringLiteral("scrollParam"));
  // The returned layout belongs to this inner widget, so controls added later scroll, while the
  // close button stays outside the scroll area and in view.
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("scrollParamContents"));
  p.layout = new QVBoxLayout(column);
  scroll->SetColumn(column);
  outer->addWidget(scroll, 1);
  return p;
}

// The panel is only the first parent: adding a widget to the layout moves it under the scrolled
// column. Both pointers are set for the caller.
void AddObjectList(const ParamPanel& panel, QLabel*& label, QListWidget*& list) {
  label = new QLabel(panel.panel);
  label->setObjectName(QStringLiteral("labelAgentLine"));
  panel.layout->addWidget(label);
  list = new QListWidget(panel.panel);
  list->setObjectName(QStringLiteral("listAgentLine"));
  // With a line height of 16 pixels the list is at least 7 * 16 = 112 pixels high.
  list->setMinimumHeight(kObjectListRows * list->fontMetrics().height());
  panel.layout->addWidget(list, 1);
}

// The picker object itself stays a child of the panel and lives as long as it does.
PeriodPicker* AddPeriodPicker(const ParamPanel& panel) {
  auto* period = new PeriodPicker(panel.panel);
  panel.layout->addWidget(period->Button());
  for (QWidget* w : std::initializer_list<QWidget*>{period->DateFrom(), period->TimeFrom(),
                                                    period->DateTo(), period->TimeTo()})
    panel.layout->addWidget(w);
  return period;
}

}  // namespace kelvane::desktop
