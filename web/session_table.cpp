/*
 * Keeps the web sessions in a fixed array of slots, each free as long as its RemoteIP is empty.
 * SignIn shares or fills a slot and hands out its token; later requests find the slot by name and
 * token, then read or change it by slot number and name. Public methods take lock_ once and leave
 * shared steps to the helpers ending in Locked, which must not lock again because std::mutex is
 * not recursive. There is no timer: idle slots are reset only when a look-up or SignIn runs.
 */
#include "web/session_table.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/secrets.h"

namespace kelvane::web {
namespace {

constexpr std::size_t kTokenBytes = 16;

// Only A to Z are folded; other bytes, such as those of UTF-8 letters, must match exactly,
// whatever the locale.
bool SameNameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

std::int64_t UnixSeconds(std::chrono::system_clock::time_point t) {
  return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

WebSessionTable::WebSessionTable(const platform::Clock& clock) : clock_(clock) {}

std::optional<WebSessionCopy> WebSessionTable::FindSessionByCookie(std::string_view user_name,
                                                                   std::string_view token,
                                                                   bool activity) {
  if (user_name.empty() || token.empty()) return std::nullopt;
  std::lock_guard guard(lock_);
  // Comes before the search, so that a slot past its idle time is not found and revived by this
  // request.
  ExpireIdleLocked();
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    auto& slot = slots_[i];
    if (slot.RemoteIP.empty() || slot.Token.empty()) continue;
    if (!SameNameIgnoringAsciiCase(slot.Rights.UserName, user_name)) continue;
    if (!platform::constant_time_equal(slot.Token, token)) continue;
    if (activity) slot.LastAccess = clock_.now();
    // The rights are copied while the lock is held, so the result stays valid even if the slot is
    // reset right afterwards.
    return WebSessionCopy{i, slot.Rights};
  }
  return std::nullopt;
}

std::optional<WebSessionCopy> WebSessionTable::FindSessionByUser(std::string_view user_name) {
  std::lock_guard guard(lock_);
  ExpireIdleLocked();
  const auto found = FindUserLocked(user_name);
  if (!found) return std::nullopt;
  slots_[*found].LastAccess = clock_.now();
  return WebSessionCopy{*found, slots_[*found].Rights};
}

std::optional<std::size_t> WebSessionTable::AllocSession(std::string_view remote_ip) {
  std::lock_guard guard(lock_);
  return AllocLocked(remote_ip);
}

void WebSessionTable::ResetSession(std::size_t slot) {
  std::lock_guard guard(lock_);
  if (slot < slots_.size()) slots_[slot] = TWebConnInfo{};
}

WebSignIn WebSessionTable::SignIn(std::string_view remote_ip, const core::AMyUserRights& rights) {
  std::lock_guard guard(lock_);
  ExpireIdleLocked();
  // A second browser of the same user gets the slot's existing token, so the first one stays
  // logged in; the rights passed in are not taken over.
  if (const auto found = FindUserLocked(rights.UserName)) {
    auto& slot = slots_[*found];
    if (!remote_ip.empty()) slot.RemoteIP = std::string(remote_ip);
    slot.LastAccess = clock_.now();
    return {*found, slot.Token, true, slot.Rights};
  }
  // Must come before AllocLocked: a slot taken without a user name would be passed over by
  // ExpireIdleLocked and stay in use.
  if (rights.UserName.empty()) return {};
  const auto allocated = AllocLocked(remote_ip);
  if (!allocated) return {};
  auto& slot = slots_[*allocated];
  slot.Rights = rights;
  slot.Token = NewTokenLocked();
  return {*allocated, slot.Token, false, slot.Rights};
}

std::optional<std::string> WebSessionTable::SignOut(std::size_t slot, std::string_view user_name) {
  std::lock_guard guard(lock_);
  if (!BelongsLocked(slot, user_name)) return std::nullopt;
  // Taken out first, as the reset that follows clears it.
  auto name = std::move(slots_[slot].Rights.UserName);
  slots_[slot] = TWebConnInfo{};
  return name;
}

void WebSessionTable::EndSessionsOf(std::string_view user_name) {
  std::lock_guard guard(lock_);
  for (auto& slot : slots_) {
    if (!slot.RemoteIP.empty() && SameNameIgnoringAsciiCase(slot.Rights.UserName, user_name))
      slot = TWebConnInfo{};
  }
}

void WebSessionTable::RenewToken(std::string_view user_name) {
  std::lock_guard guard(lock_);
  for (auto& slot : slots_) {
    if (!slot.RemoteIP.empty() && !slot.Token.empty() &&
        SameNameIgnoringAsciiCase(slot.Rights.UserName, user_name)) {
      // The slot still holds its old token here, so NewTokenLocked cannot return that one again.
      slot.Token = NewTokenLocked();
    }
  }
}

std::optional<std::string> WebSessionTable::Token(std::size_t slot,
                                                  std::string_view user_name) const {
  std::lock_guard guard(lock_);
  if (!BelongsLocked(slot, user_name)) return std::nullopt;
  return slots_[slot].Token;
}

std::optional<WebSearchState> WebSessionTable::Search(std::size_t slot,
                                                      std::string_view user_name) const {
  std::lock_guard guard(lock_);
  if (!BelongsLocked(slot, user_name)) return std::nullopt;
  return slots_[slot].Search;
}

bool WebSessionTable::SetSearch(std::size_t slot, std::string_view user_name,
                                const WebSearchState& search) {
  std::lock_guard guard(lock_);
  if (!BelongsLocked(slot, user_name)) return false;
  slots_[slot].Search = search;
  return true;
}

std::optional<core::AMyUserRights> WebSessionTable::Rights(std::size_t slot,
                                                           std::string_view user_name) const {
  std::lock_guard guard(lock_);
  if (!BelongsLocked(slot, user_name)) return std::nullopt;
  return slots_[slot].Rights;
}

TWebConnInfo WebSessionTable::Slot(std::size_t slot) const {
  std::lock_guard guard(lock_);
  return slot < slots_.size() ? slots_[slot] : TWebConnInfo{};
}

void WebSessionTable::ExpireIdleLocked() {
  const auto now = UnixSeconds(clock_.now());
  for (auto& slot : slots_) {
    if (slot.RemoteIP.empty() || slot.Rights.UserName.empty()) continue;
    // Fractions are dropped on both sides: an access at 100.9 s and a look-up at 3700.1 s give
    // 3700 - 100 = 3600, which resets the slot. A negative difference, after the clock was set
    // back, leaves the slot alone.
    if (now - UnixSeconds(slot.LastAccess) >= kWebSessionIdleSeconds) slot = TWebConnInfo{};
  }
}

std::optional<std::size_t> WebSessionTable::FindUserLocked(std::string_view user_name) const {
  // An empty name is refused because it would equal that of a slot in use without a user.
  if (user_name.empty()) return std::nullopt;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const auto& slot = slots_[i];
    if (!slot.RemoteIP.empty() && SameNameIgnoringAsciiCase(slot.Rights.UserName, user_name)) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> WebSessionTable::AllocLocked(std::string_view remote_ip) {
  if (remote_ip.empty()) return std::nullopt;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    auto& slot = slots_[i];
    if (!slot.RemoteIP.empty()) continue;
    slot = TWebConnInfo{};
    // From here on the slot counts as in use; the caller's lock keeps other threads from seeing it
    // before SignIn has added user and token.
    slot.RemoteIP = std::string(remote_ip);
    slot.LastAccess = clock_.now();
    return i;
  }
  return std::nullopt;
}

// Callers come back with a slot number from an earlier call, and the slot may have been reset or
// given to another user since. A number out of range, a free slot or an empty name gives false.
bool WebSessionTable::BelongsLocked(std::size_t slot, std::string_view user_name) const {
  if (slot >= slots_.size() || user_name.empty()) return false;
  const auto& info = slots_[slot];
  return !info.RemoteIP.empty() && SameNameIgnoringAsciiCase(info.Rights.UserName, user_name);
}

std::string WebSessionTable::NewTokenLocked() const {
  // 128 random bits never repeat in practice; the check keeps two live
  // slots from ever sharing a token even so.
  for (;;) {
    auto token = platform::random_token(kTokenBytes);
    const bool taken = std::any_of(slots_.begin(), slots_.end(), [&](const TWebConnInfo& slot) {
      return !slot.Token.empty() && slot.Token == token;
    });
    if (!taken) return token;
  }
}

}  // namespace kelvane::web
