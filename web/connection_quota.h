#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::web {

// The open connections per remote address and in all, within their bounds.
// Any thread.
class ConnectionQuota {
 public:
  // One admitted connection's place; given back when it goes.
  class Ticket {
   public:
    Ticket() = default;
    Ticket(Ticket&& other) noexcept;
    Ticket& operator=(Ticket&& other) noexcept;
    ~Ticket();

   private:
    friend class ConnectionQuota;
    Ticket(ConnectionQuota* quota, std::string address)
        : quota_(quota), address_(std::move(address)) {}

    ConnectionQuota* quota_ = nullptr;
    std::string address_;
  };

  ConnectionQuota(std::size_t per_address, std::size_t total);
  ConnectionQuota(const ConnectionQuota&) = delete;
  ConnectionQuota& operator=(const ConnectionQuota&) = delete;

  // A place for a connection from `address`; empty when the address or the
  // server already holds as many as it may.
  std::optional<Ticket> Admit(std::string_view address);

 private:
  void Release(const std::string& address);

  const std::size_t per_address_;
  const std::size_t total_;
  std::mutex lock_;
  std::map<std::string, std::size_t, std::less<>> open_;  // only addresses with connections
  std::size_t open_total_ = 0;
};

}  // namespace kelvane::web
