#pragma once

namespace kelvane::desktop {

// The program's name as its windows show it: in message boxes' titles, the
// desktop's menu and the About window.
inline constexpr char kProgramName[] = "Sorvic";

}  // namespace kelvane::desktop
