#pragma once

#include <QIcon>
#include <QImage>

namespace kelvane::desktop {

// Sorvic's icon, drawn as desktop/icons/sorvic.svg draws it: a tape
// cassette on a blue tile with the red recording light.
QImage AppIconImage(int size);
// The icon at the sizes the desktop asks for (window, task bar, tray).
QIcon AppIcon();

}  // namespace kelvane::desktop
