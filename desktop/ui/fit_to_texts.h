#pragma once

class QComboBox;
class QTreeView;

namespace kelvane::desktop {

// Widens each shown column of `view` to at least its header and the rows it
// shows, and lets the last column take the room that is left; wider columns
// keep their width. From the first call on, the columns are fitted again
// whenever the view's model changes its rows or headers.
void FitColumnsToContents(QTreeView& view);

// Keeps `combo` at least as wide as its widest item needs, whatever layout
// holds it; call it again when its items change.
void FitComboToItems(QComboBox& combo);
// The width `combo`'s style leaves for the shown item's text, at the combo's
// present width.
int ComboTextRoom(const QComboBox& combo);

}  // namespace kelvane::desktop
