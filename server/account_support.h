#pragma once
// Account rows as the account methods read and write them (callers hold
// store.lock()), the limits on guessing passwords and codes, and the counts
// those limits are kept with.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/record.h"
#include "server/store.h"

namespace citysim {

struct Account {
  std::int64_t id = 0;
  std::string loginName;
  std::string name;
  std::string passwordMd5;  // empty for an account made by a social-network login
  std::string phone;
  std::string email;
};

// Login names and e-mail addresses are compared without regard to ASCII case.
std::optional<Account> accountByLoginName(Store& store, std::string_view loginName);
std::optional<Account> accountByEmail(Store& store, std::string_view email);
std::optional<Account> accountById(Store& store, std::int64_t id);
// Whether an account other than `except` uses the (non-empty) address.
bool emailTaken(Store& store, std::string_view email, std::optional<std::int64_t> except);
// Inserts the account (its id is chosen by the store) and returns the id.
std::int64_t createAccount(Store& store, const Account& account, std::int64_t created);

// What a login reply carries under `result`: never the password.
platform::base::Record loginResult(const Account& account);

// What a deployment may set of the account methods' limits (seconds on the
// server's clock); tests scale them down.
struct AccountLimits {
  // Entries each table of counts below keeps (pairs of name and address,
  // names, addresses, an account's known addresses, code requests, wrong
  // codes).
  std::size_t mostTracked = 10'000;
  // Wrong passwords for one login name over every address within nameWindow:
  // past them the name is closed, until the window ends, to every address it
  // has not logged in from.
  int nameMisses = 100;
  std::int64_t nameWindow = 24 * 3600;
  // Wrong passwords from one address over every name within addressWindow:
  // past them the address is refused, until the window ends, for every name
  // it has not logged in to.
  int addressMisses = 100;
  std::int64_t addressWindow = 3600;
  // Validation codes asked from one address, and for one e-mail address,
  // within codeRequestWindow.
  int codesPerAddress = 10;
  int codesPerEmail = 5;
  std::int64_t codeRequestWindow = 3600;
  // Wrong codes for one account over all its codes within codeMissWindow:
  // past them no code of it is heard until the window ends.
  int codeMisses = 10;
  std::int64_t codeMissWindow = 24 * 3600;
  // How long a sent mail stays in the mailbox.
  std::int64_t mailKept = 24 * 3600;
};

// Counts of attempts by key, each with the time until which the key is held
// (refused unheard), at most `mostKept` keys. A new key past them makes room
// by forgetting the key least recently counted among those not held; a held
// key is forgotten only when every key is held (the one whose hold ends
// first), so a flood of new keys never frees a held one. Not thread-safe.
class HeldCounts {
 public:
  struct Count {
    int count = 0;
    std::int64_t since = 0;  // when the count's window began
    std::int64_t last = 0;   // when it was last counted
    std::int64_t heldUntil = 0;
  };

  explicit HeldCounts(std::size_t mostKept) : mostKept_(mostKept) {}

  const Count* find(const std::string& key) const;
  // Seconds the key is still held; 0: not held.
  std::int64_t heldFor(const std::string& key, std::int64_t now) const;
  // One more attempt at `now`, of `ceiling` allowed within `window` from the
  // first: the one that reaches the ceiling holds the key to the window's end.
  void count(const std::string& key, std::int64_t now, int ceiling, std::int64_t window);
  // The key's count (a new one when missing) after `change`, counted at `now`.
  template <typename Change>
  void update(const std::string& key, std::int64_t now, Change change) {
    auto it = entry(key, now);
    unindex(it);
    change(it->second);
    it->second.last = now;
    index(it, now);
  }
  void erase(const std::string& key);
  std::size_t size() const { return counts_.size(); }

 private:
  using Counts = std::map<std::string, Count, std::less<>>;
  using Order = std::set<std::pair<std::int64_t, const std::string*>>;
  Counts::iterator entry(const std::string& key, std::int64_t now);
  void index(Counts::iterator it, std::int64_t now);
  void unindex(Counts::iterator it);

  std::size_t mostKept_;
  Counts counts_;
  Order free_;  // by when last counted
  Order held_;  // by the end of their hold; moved to free_ once it has ended, when room is made
};

}  // namespace citysim
