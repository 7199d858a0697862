/*
 * Creates the box on the heap, because open() returns while the box is still on the screen.
 */
#include "message_box.h"

#include <QApplication>

namespace kelvane::devmgr {

void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  auto* box =
      new QMessageBox(icon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace kelvane::devmgr
