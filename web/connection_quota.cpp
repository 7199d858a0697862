/*
 * Admit raises a per-address count and a total under one lock and hands out a ticket. The ticket
 * lowers both through Release when it is destroyed or overwritten. It holds a plain pointer, so
 * the quota must outlive its tickets.
 */
#include "web/connection_quota.h"

#include <utility>

namespace kelvane::web {

// The moved-from ticket loses its pointer, so a place is released only once.
ConnectionQuota::Ticket::Ticket(Ticket&& other) noexcept
    : quota_(std::exchange(other.quota_, nullptr)), address_(std::move(other.address_)) {}

ConnectionQuota::Ticket& ConnectionQuota::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    if (quota_ != nullptr) quota_->Release(address_);
    quota_ = std::exchange(other.quota_, nullptr);
    address_ = std::move(other.address_);
  }
  return *this;
}

ConnectionQuota::Ticket::~Ticket() {
  if (quota_ != nullptr) quota_->Release(address_);
}

ConnectionQuota::ConnectionQuota(std::size_t per_address, std::size_t total)
    : per_address_(per_address), total_(total) {}

std::optional<ConnectionQuota::Ticket> ConnectionQuota::Admit(std::string_view address) {
  std::lock_guard guard(lock_);
  if (open_total_ >= total_) return std::nullopt;
  auto found = open_.find(address);
  // Checked before the entry is made, so a refusal leaves no zero count behind.
  if ((found == open_.end() ? 0 : found->second) >= per_address_) return std::nullopt;
  if (found == open_.end()) found = open_.emplace(std::string(address), 0).first;
  ++found->second;
  ++open_total_;
  return Ticket(this, std::string(address));
}

void ConnectionQuota::Release(const std::string& address) {
  std::lock_guard guard(lock_);
  const auto found = open_.find(address);
  if (found == open_.end()) return;
  --open_total_;
  // Dropping the entry at zero keeps the map from growing with past addresses.
  if (--found->second == 0) open_.erase(found);
}

}  // namespace kelvane::web
