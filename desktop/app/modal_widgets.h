#pragma once

namespace kelvane::desktop {

// Closes every open modal widget, innermost first, so that each modal loop
// (QDialog::exec) returns once control is back in it: a dialog is rejected,
// any other widget closed, and one that refuses is hidden.
void CloseModalWidgets();

}  // namespace kelvane::desktop
