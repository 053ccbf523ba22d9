#pragma once
// Account rows as the account methods read and write them (callers hold
// store.lock()), the limits on guessing passwords and codes, and the counts
// those limits are kept with.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Login names compare by their folded form (foldedName): names that differ
// only in case, width, invisible or combining characters are one name.
// E-mail addresses compare without regard to ASCII case.
std::optional<Account> accountByLoginName(Store& store, std::string_view loginName);
std::optional<Account> accountByEmail(Store& store, std::string_view email);
std::optional<Account> accountById(Store& store, std::int64_t id);
// Whether an account other than `except` uses the (non-empty) address.
bool emailTaken(Store& store, std::string_view email, std::optional<std::int64_t> except);
// Inserts the account (its id is chosen by the store) and returns the id.
// A registered account is a stranger's (`stranger`) until it is known
// (accountKnown); an account a social network vouches for is known at once.
std::int64_t createAccount(Store& store, const Account& account, std::int64_t created, bool stranger = false);

// ---- Strangers and known accounts ---------------------------------------------

// A registered account stays a stranger's until it is used a day or more
// after it was made, or logs in on a known device: until then its rows are
// what strangers store, and an account never used again after its first
// day may make room for a newcomer (makeRoomForAccount).
inline constexpr std::int64_t kStrangerDay = 24 * 3600;
// Whether the account is known: made more than kStrangerDay ago, or no
// stranger's (used after its first day, seen on a known device, made by the
// server or a social network). Known accounts answer only for themselves:
// what strangers share (an address's, a network's, everyone's day) is not
// theirs to use up, nor is it counted against them.
bool accountKnown(Store& store, std::int64_t accountId, std::int64_t now);
// The account is used at `now`: once its first day is over it is no
// stranger's. One write the first time, none after.
void accountUsed(Store& store, std::int64_t accountId, std::int64_t now);
// The account is known from now on (it logged in on a known device).
void markKnown(Store& store, std::int64_t accountId);
// Whether a device token (its digest) is known to an account that is no
// stranger's: an account that logs in there is known from then on.
bool deviceOfKnownAccount(Store& store, std::string_view digest, std::int64_t now, std::int64_t knownFor);
// Deletes the oldest stranger's account made more than kStrangerDay before
// `now` and never used since its first day, with its rows; false when there
// is none.
bool makeRoomForAccount(Store& store, std::int64_t now);

// The network an address belongs to, as budgets count it: an IPv4
// address's /24 ("192.0.2.0/24"), an IPv6 address's /64 (an IPv4 address
// mapped into IPv6 is the IPv4 one). Anything else is its own network.
std::string networkOf(std::string_view address);

// What a login reply carries under `result`: never the password.
platform::base::Record loginResult(const Account& account);

// What a deployment may set of the account methods' limits (seconds on the
// server's clock); tests scale them down.
struct AccountLimits {
  // Wrong passwords for one login name from addresses it has not logged in
  // from, within nameWindow: past them the name is closed, until the window
  // ends, to every address it has not logged in from. The same ceiling holds
  // for the misses from each address it has logged in from, on their own.
  int nameMisses = 100;
  std::int64_t nameWindow = 24 * 3600;
  // Wrong passwords from one address over every name within addressWindow:
  // past them the address is refused, until the window ends, for every name
  // it has not logged in to.
  int addressMisses = 100;
  std::int64_t addressWindow = 3600;
  // Addresses, and devices, an account has logged in from that it keeps
  // (the newest of each), and for how long after their last login.
  int knownAddresses = 20;
  std::int64_t knownFor = 180 * 24 * 3600;
  // Validation codes asked from one address, and for one e-mail address,
  // within codeRequestWindow.
  int codesPerAddress = 10;
  int codesPerEmail = 5;
  std::int64_t codeRequestWindow = 3600;
  // Wrong codes from one address within codeMissWindow: past them that
  // address is not heard on codes until the window ends. Nothing a guesser
  // does elsewhere stops the owner's mailed code.
  int codeMissesPerAddress = 10;
  std::int64_t codeMissWindow = 3600;
  // Accounts made from one address within registrationWindow.
  int registrationsPerAddress = 3;
  std::int64_t registrationWindow = 3600;
  // Accounts made from one network (an IPv4 /24, an IPv6 /64) within
  // registrationDay: past it, that network waits for the day's end, and no
  // other does.
  int registrationsPerNetwork = 20;
  // Accounts made from every network together within registrationDay:
  // what strangers may store grows with accounts, so their number a day is
  // bounded in total, not only per address and network. Past it, a
  // registration takes the place of a stranger's account never used again
  // after its first day (makeRoomForAccount); with none, it waits.
  int registrationsPerDay = 1000;
  std::int64_t registrationDay = 24 * 3600;
  // Answers from one address, within registrationWindow, that a login name
  // or an e-mail address is taken (registration, profile change): past them
  // that address is not told until the window ends.
  int takenAnswersPerAddress = 10;
  // How long a sent mail stays in the mailbox.
  std::int64_t mailKept = 24 * 3600;
};

// Counts of attempts by key, each with the time until which the key is held
// (refused unheard), kept in the store's `attempt_counts` table until they
// expire: a flood of other keys pushes none out. Keys are short digests, so
// what a row costs does not depend on what a guesser sends. Callers hold
// store.lock().
class StoredCounts {
 public:
  struct Count {
    int count = 0;
    std::int64_t since = 0;  // when the count's window began
    std::int64_t last = 0;   // when it was last counted
    std::int64_t heldUntil = 0;
  };

  explicit StoredCounts(Store& store) : store_(store) {}

  // The key's count; a zero count when it has none or it has expired.
  Count find(std::string_view key, std::int64_t now);
  // Seconds the key is still held; 0: not held.
  std::int64_t heldFor(std::string_view key, std::int64_t now);
  // Seconds a count found holds its key at `now`; 0: not held.
  static std::int64_t heldFor(const Count& c, std::int64_t now) { return std::max<std::int64_t>(0, c.heldUntil - now); }
  // One more attempt at `now`, of `ceiling` allowed within `window` from the
  // first: the one that reaches the ceiling holds the key to the window's end.
  void count(std::string_view key, std::int64_t now, int ceiling, std::int64_t window);
  // The same to the key's count as `found` found it, under the same hold of
  // the store's lock: a request that looked at its counts first does not
  // read them again.
  void count(std::string_view key, std::int64_t now, int ceiling, std::int64_t window, Count found);
  // Keeps `c` for the key until `expires`.
  void put(std::string_view key, const Count& c, std::int64_t expires);
  void erase(std::string_view key);
  // Deletes at most `most` rows expired at `now`, the longest expired first;
  // returns how many went. put() does one such step each time, so the table
  // sheds expired rows at least as fast as it gains rows, and no request
  // waits on more than one step however many rows expire at once.
  static constexpr int kSweepStep = 8;
  int sweep(std::int64_t now, int most = kSweepStep);

 private:
  Store& store_;
  // No row expired at or before this time is left: a sweep at it has nothing to do.
  std::int64_t sweptTo_ = INT64_MIN;
};

// The statements the code methods find, renew and clear codes with, each by
// an index on the address in any case, by expiry or by id: none reads every
// code, however many strangers keep live.
namespace code_sql {
// Expired codes go, a bounded step (?1 now), with the address's (?2) code
// once it is a day old (made at or before ?3).
inline constexpr const char* kClear =
    "DELETE FROM validation_codes WHERE id IN (SELECT id FROM validation_codes WHERE expires <= ?1 ORDER BY expires "
    "LIMIT 64) OR (lower(email) = lower(?2) AND created <= ?3)";
// The address's code, live or not.
inline constexpr const char* kOfAddress =
    "SELECT id, code FROM validation_codes WHERE lower(email) = lower(?1) ORDER BY id DESC";
// A code (?1 its id) lives on until ?2.
inline constexpr const char* kRenew = "UPDATE validation_codes SET expires = ?2 WHERE id = ?1";
// The address's code if it is live at ?2.
inline constexpr const char* kLive =
    "SELECT id, code FROM validation_codes WHERE lower(email) = lower(?1) AND expires > ?2 ORDER BY id DESC LIMIT 1";
// The address's codes, spent.
inline constexpr const char* kSpend = "DELETE FROM validation_codes WHERE lower(email) = lower(?1)";
inline constexpr const char* kAll[] = {kClear, kOfAddress, kRenew, kLive, kSpend};
}  // namespace code_sql

// The key of a text in the counts: its digest, with a kind before it.
std::string countKey(std::string_view kind, std::string_view text);
// How long a refusal asks to wait, as its message says it: "N分钟" up to an
// hour, "N小时" past it; rounded up.
std::string waitText(std::int64_t seconds);

// What an account has logged in from (or reset its password from), kept per
// account, the newest `knownAddresses` of each kind for `knownFor`: only the
// owner adds to them. An address may be shared (a home router, a campus,
// loopback); a device is the owner's alone: it holds a random token the
// server gave it at such a login, kept here only as its digest.
enum class OwnKind { Address, Device };
bool knownToAccount(Store& store, OwnKind kind, std::int64_t accountId, std::string_view key, std::int64_t now,
                    const AccountLimits& limits);
void rememberForAccount(Store& store, OwnKind kind, std::int64_t accountId, std::string_view key, std::int64_t now,
                        const AccountLimits& limits);
inline bool knownAddress(Store& store, std::int64_t accountId, std::string_view address, std::int64_t now,
                         const AccountLimits& limits) {
  return knownToAccount(store, OwnKind::Address, accountId, address, now, limits);
}

// The cookie that carries a device's token.
inline constexpr std::string_view kDeviceCookie = "HESHADEVICE";

}  // namespace citysim
