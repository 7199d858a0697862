#include "modal_widgets.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace kelvane::desktop {

void CloseModalWidgets() {
  QList<QWidget*> done;
  while (QWidget* widget = QApplication::activeModalWidget()) {
    // A widget still modal after it was hidden is not tried again.
    if (done.contains(widget)) break;
    done.append(widget);
    // Closing may delete the widget.
    const QPointer<QWidget> modal(widget);
    if (auto* dialog = qobject_cast<QDialog*>(widget))
      dialog->reject();
    else
      widget->close();
    if (modal && modal->isVisible()) modal->hide();
  }
}

}  // namespace kelvane::desktop
