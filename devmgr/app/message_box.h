#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace kelvane::devmgr {

// Shows `text` without blocking (window-modal to `parent`); the box deletes
// itself when closed.
void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& text);

}  // namespace kelvane::devmgr
