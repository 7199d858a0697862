#pragma once

#include <QIcon>
#include <vector>

namespace kelvane::desktop {

// The live view's pictures by image index (core::ChannelImage), drawn here:
// a coloured disc per line or recording state, a speaker for listening and a
// box for a connected or lost box.
std::vector<QIcon> LiveIcons();
// Image 8 of the box list: a connected box.
QIcon ConnectedBoxIcon();

}  // namespace kelvane::desktop
