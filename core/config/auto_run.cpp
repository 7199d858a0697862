/*
 * Turns a change of the logon setting into at most one removal and one write, removal first
 * because both modes share a single entry that would otherwise be lost.
 */
#include "core/config/auto_run.h"

#include "platform/desktop.h"

namespace kelvane::core {
namespace {

bool HasEntry(int mode) {
  return mode == 0 || mode == 1;
}

}  // namespace

void ApplyAutoRun(bool old_enable, int old_mode, bool new_enable, int new_mode,
                  const std::filesystem::path& program) {
  if (!old_enable && !new_enable) return;
  if (old_enable && new_enable && old_mode == new_mode) return;
  if (old_enable && HasEntry(old_mode)) platform::remove_autostart();
  if (new_enable && HasEntry(new_mode)) platform::write_autostart(program);
}

}  // namespace kelvane::core
