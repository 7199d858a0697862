#pragma once

#include <filesystem>

namespace kelvane::core {

// Start at logon ([CommonInfo] AutoRunEnable and AutoRunMode) as the
// desktop's autostart entry of the current user, which starts `program`
// with "-logon". Both modes (0 any user, 1 the current user) use the user's
// own entry: an entry for every user would need the administrator. Other
// modes have no entry.
//
// Nothing changes when the setting stays off, or stays on in the same mode;
// otherwise the old mode's entry is removed and the new one written. A
// failure to write or remove is not reported: the setting is saved all the
// same.
void ApplyAutoRun(bool old_enable, int old_mode, bool new_enable, int new_mode,
                  const std::filesystem::path& program);

}  // namespace kelvane::core
