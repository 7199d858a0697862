#include "param_panel.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <initializer_list>

#include "period_picker.h"

namespace kelvane::desktop {

namespace {
constexpr int kPanelWidth = 240;
}

ParamPanel MakeParamPanel(QWidget* page) {
  ParamPanel p;
  p.panel = new QWidget(page);
  p.panel->setObjectName(QStringLiteral("panelParam"));
  p.panel->setFixedWidth(kPanelWidth);
  p.layout = new QVBoxLayout(p.panel);
  p.close = new QToolButton(p.panel);
  p.close->setObjectName(QStringLiteral("btnClosePanelParam"));
  p.close->setText(QStringLiteral("关闭"));
  p.layout->addWidget(p.close, 0, Qt::AlignRight);
  return p;
}

void AddObjectList(const ParamPanel& panel, QLabel*& label, QListWidget*& list) {
  label = new QLabel(panel.panel);
  label->setObjectName(QStringLiteral("labelAgentLine"));
  panel.layout->addWidget(label);
  list = new QListWidget(panel.panel);
  list->setObjectName(QStringLiteral("listAgentLine"));
  panel.layout->addWidget(list, 1);
}

PeriodPicker* AddPeriodPicker(const ParamPanel& panel) {
  auto* period = new PeriodPicker(panel.panel);
  panel.layout->addWidget(period->Button());
  for (QWidget* w : std::initializer_list<QWidget*>{period->DateFrom(), period->TimeFrom(),
                                                    period->DateTo(), period->TimeTo()})
    panel.layout->addWidget(w);
  return period;
}

}  // namespace kelvane::desktop
