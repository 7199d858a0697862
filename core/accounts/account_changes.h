#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace kelvane::core {

// A stored change to a web account that its logged-in holders must not
// outlive.
struct AccountChange {
  enum class Kind {
    kRemoved,          // the account was deleted
    kEdited,           // its name, rights or password were rewritten (the account editor)
    kPasswordChanged,  // its holder changed its password
  };
  Kind kind = Kind::kEdited;
  std::string UserName;  // the name the account had before the change
};

// Who is told of the changes to the web accounts. A listener runs on the
// thread that made the change, once it is stored and no database lock is
// held; it must not listen or stop listening itself. Any thread.
class AccountChanges {
 public:
  // Listening lasts as long as this object; once it is gone, the listener is
  // neither running nor called again.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();

   private:
    friend class AccountChanges;
    Subscription(AccountChanges* changes, int id) : changes_(changes), id_(id) {}

    AccountChanges* changes_ = nullptr;
    int id_ = 0;
  };

  AccountChanges() = default;
  AccountChanges(const AccountChanges&) = delete;
  AccountChanges& operator=(const AccountChanges&) = delete;

  [[nodiscard]] Subscription Listen(std::function<void(const AccountChange&)> listener);
  void Tell(const AccountChange& change) const;

 private:
  void Forget(int id);

  mutable std::mutex lock_;
  std::map<int, std::function<void(const AccountChange&)>> listeners_;
  int next_id_ = 0;
};

}  // namespace kelvane::core
