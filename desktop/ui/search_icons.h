#pragma once

#include <QIcon>
#include <map>

namespace kelvane::desktop {

// The search page's pictures by image index: 0 and 1 the ascending and
// descending sort marks, 2 outbound, 3 inbound, 4 missed, 5 unknown, 18
// outbound not answered, 6 locked, 7 backed up.
std::map<int, QIcon> SearchIcons();

}  // namespace kelvane::desktop
