#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/accounts/user_rights.h"
#include "core/records/web_result_order.h"
#include "core/records/web_search_condition.h"
#include "web/record_info.h"

namespace kelvane::platform {
class Clock;
}

namespace kelvane::web {

inline constexpr std::size_t kWebSessionSlots = 31;
// A slot unused for this many whole seconds is reset by the next look-up.
inline constexpr std::int64_t kWebSessionIdleSeconds = 3600;

// The state of a user's record search, kept between the requests of the
// search, result and paging pages, which fill it.
struct WebSearchState {
  static constexpr int kPageSize = 20;
  static constexpr std::size_t kSortColumns = 16;

  // A search has run in this session: paging and sorting have a result to
  // work on.
  bool Searched = false;
  core::records::TSearchCondition Condition;
  int RecordCount = 0;
  int PageCount = 0;
  int CurrentPage = 1;
  int PageSize = kPageSize;
  core::records::WebResultOrder Order;
  // The direction that the header link of each column asks for next: 1
  // ascending, anything else descending; the date column (1) starts at 0.
  std::array<int, kSortColumns> SortDirections = {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // The rows of the current page, at most PageSize.
  std::vector<TRecordInfo> Rows;
};

// One slot of the session table; free while RemoteIP is empty.
struct TWebConnInfo {
  std::string RemoteIP;
  std::chrono::system_clock::time_point LastAccess{};
  std::string Token;  // hex, issued by the table; empty while free
  WebSearchState Search;
  core::AMyUserRights Rights;
};

// A slot found by a look-up, with a copy of its rights taken under the lock.
struct WebSessionCopy {
  std::size_t Slot = 0;
  core::AMyUserRights Rights;  // Rights.UserName: the name the slot was opened with
};

// The outcome of SignIn.
struct WebSignIn {
  std::optional<std::size_t> Slot;  // empty: every slot is in use
  std::string Token;
  bool Shared = false;         // the name already had a slot
  core::AMyUserRights Rights;  // the slot's rights (a shared slot keeps its own)
};

// The 31 sessions of the web users, shared by every connection thread. Every
// look-up, allocation, reset and field update runs under the table's own lock
// (WebSessionLock); rights and search state leave the table only as copies.
// Tokens are 128 random bits from the system's secure generator in hex,
// compared in constant time; a token is only ever made here, never taken
// from a request.
class WebSessionTable {
 public:
  explicit WebSessionTable(const platform::Clock& clock);

  // Expires idle slots, then finds the slot of `user_name` (ASCII letters
  // without regard to case) whose token is `token` exactly; its last access
  // becomes now when the request is the user's own (`activity`), not a page
  // that reloads itself. An empty name or token finds nothing.
  std::optional<WebSessionCopy> FindSessionByCookie(std::string_view user_name,
                                                    std::string_view token, bool activity = true);
  // Expires idle slots, then finds the first slot in use of `user_name`
  // (ASCII case-insensitive); its last access becomes now.
  std::optional<WebSessionCopy> FindSessionByUser(std::string_view user_name);
  // The first free slot takes `remote_ip` and last access now; none when all
  // are in use or the address is empty. The slot has no user and no token
  // until SignIn gives it both.
  std::optional<std::size_t> AllocSession(std::string_view remote_ip);
  // Returns the slot to the state of a new, free slot.
  void ResetSession(std::size_t slot);

  // A successful login, in one step under the lock: the slot that already
  // holds `rights.UserName` is shared (only its address and last access are
  // renewed; its rights, token and search state stay); otherwise a free slot
  // gets `remote_ip`, `rights` and a new token.
  WebSignIn SignIn(std::string_view remote_ip, const core::AMyUserRights& rights);
  // Resets `slot` when it still belongs to `user_name` (ASCII
  // case-insensitive), so that a slot that expired and went to another user
  // in the meantime stays theirs. The name the slot had, if so.
  std::optional<std::string> SignOut(std::size_t slot, std::string_view user_name);

  // The account `user_name` (ASCII case-insensitive) was deleted or edited:
  // its slots are reset, so that no browser goes on with its old rights.
  void EndSessionsOf(std::string_view user_name);
  // The password of `user_name` changed: its slots keep their rights and
  // search under a new token, so that every browser holding the old one is
  // logged out.
  void RenewToken(std::string_view user_name);
  // The token of `slot` while it belongs to `user_name`.
  std::optional<std::string> Token(std::size_t slot, std::string_view user_name) const;

  // Copies of the search state of `slot` while it belongs to `user_name`,
  // and its replacement; false when the slot has changed hands.
  std::optional<WebSearchState> Search(std::size_t slot, std::string_view user_name) const;
  bool SetSearch(std::size_t slot, std::string_view user_name, const WebSearchState& search);
  // A copy of the rights of `slot` while it belongs to `user_name`.
  std::optional<core::AMyUserRights> Rights(std::size_t slot, std::string_view user_name) const;
  // A copy of the whole slot.
  TWebConnInfo Slot(std::size_t slot) const;

 private:
  void ExpireIdleLocked();
  std::optional<std::size_t> FindUserLocked(std::string_view user_name) const;
  std::optional<std::size_t> AllocLocked(std::string_view remote_ip);
  bool BelongsLocked(std::size_t slot, std::string_view user_name) const;
  std::string NewTokenLocked() const;

  const platform::Clock& clock_;
  mutable std::mutex lock_;  // WebSessionLock
  std::array<TWebConnInfo, kWebSessionSlots> slots_;
};

}  // namespace kelvane::web
