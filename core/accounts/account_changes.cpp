/*
 * Keeps a list of listeners under one mutex and calls them in the order they began listening,
 * since ids rise and the map is sorted by id. A subscription holds a plain pointer back to the
 * list, so the list must outlive it. The mutex is not recursive, so a listener that subscribes or
 * unsubscribes from inside its call would lock it twice.
 */
#include "core/accounts/account_changes.h"

#include <utility>

namespace kelvane::core {

AccountChanges::Subscription::Subscription(Subscription&& other) noexcept
    : changes_(std::exchange(other.changes_, nullptr)), id_(other.id_) {}

AccountChanges::Subscription& AccountChanges::Subscription::operator=(
    Subscription&& other) noexcept {
  if (this != &other) {
    if (changes_ != nullptr) changes_->Forget(id_);
    // Emptying the source leaves one owner of the id, so the listener is removed once.
    changes_ = std::exchange(other.changes_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

AccountChanges::Subscription::~Subscription() {
  if (changes_ != nullptr) changes_->Forget(id_);
}

AccountChanges::Subscription AccountChanges::Listen(
    std::function<void(const AccountChange&)> listener) {
  std::lock_guard guard(lock_);
  const int id = ++next_id_;
  listeners_.emplace(id, std::move(listener));
  return Subscription(this, id);
}

void AccountChanges::Tell(const AccountChange& change) const {
  // Held while the listeners run, so that one that stops listening waits for
  // a call under way.
  std::lock_guard guard(lock_);
  for (const auto& [id, listener] : listeners_)
    listener(change);
}

void AccountChanges::Forget(int id) {
  std::lock_guard guard(lock_);
  listeners_.erase(id);
}

}  // namespace kelvane::core
