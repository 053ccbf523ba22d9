/*
 * Reads and writes account rows, per-account known addresses and devices, and attempt counts, each
 * through one prepared statement on the Store. The lookups share one column list and one row
 * reader, so each returns the first row its ORDER BY picks. A new account may carry the stranger
 * flag. accountUsed clears it once the first day is over, markKnown clears it at once, and
 * makeRoomForAccount deletes the oldest account still flagged. StoredCounts keeps a windowed count
 * per key. count() starts or extends the window, and put() upserts the row and then runs one
 * bounded sweep of expired rows, which sweptTo_ lets it skip when there is nothing to delete.
 */
#include "server/account_support.h"

#include <arpa/inet.h>
#include <fmt/core.h>

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/crypto/crypto.h"
#include "server/method_support.h"

namespace citysim {

namespace {

// The column order here is the order one() reads by index (0 id … 5 email). The trailing space
// lets a WHERE clause be appended.
constexpr const char* kColumns = "SELECT id, login_name, name, password_md5, phone, email FROM accounts ";

// Steps only once: no row gives nullopt, and any later rows are ignored, so each caller's ORDER BY
// decides which account wins.
std::optional<Account> one(Statement query) {
  if (!query.step()) return std::nullopt;
  return Account{query.integer(0), query.text(1), query.text(2), query.text(3), query.text(4), query.text(5)};
}

}  // namespace

std::optional<Account> accountByLoginName(Store& store, std::string_view loginName) {
  // Accounts registered before names folded as they do now may share a
  // folded name: each still logs in by the name it was registered with, and
  // any other form of it finds the oldest.
  auto query =
      store.prepare(std::string(kColumns) + "WHERE folded_name = ?1 ORDER BY login_name = ?2 DESC, id LIMIT 1");
  // `login_name = ?2` is 1 only for an exact match, so DESC puts that account first, then the
  // lowest id. If "Bob" (id 5) and "bob" (id 9) fold alike, "bob" finds 9 and "BOB" finds 5.
  query.bind(1, foldedName(loginName)).bind(2, loginName);
  return one(std::move(query));
}

std::optional<Account> accountByEmail(Store& store, std::string_view email) {
  // An empty address never matches, even though many rows may hold an empty email.
  if (email.empty()) return std::nullopt;
  // lower() on both sides gives the case-insensitive match, and ORDER BY id returns the oldest
  // holder of the address.
  auto query = store.prepare(std::string(kColumns) + "WHERE email <> '' AND lower(email) = lower(?1) ORDER BY id");
  query.bind(1, email);
  return one(std::move(query));
}

std::optional<Account> accountById(Store& store, std::int64_t id) {
  auto query = store.prepare(std::string(kColumns) + "WHERE id = ?1");
  query.bind(1, id);
  return one(std::move(query));
}

bool emailTaken(Store& store, std::string_view email, std::optional<std::int64_t> except) {
  if (email.empty()) return false;
  auto query = store.prepare("SELECT 1 FROM accounts WHERE email <> '' AND lower(email) = lower(?1) AND id <> ?2");
  // Without `except`, 0 is bound, which excludes only an account whose id is 0.
  query.bind(1, email).bind(2, except.value_or(0));
  return query.step();
}

// folded_name is computed from loginName here, so accountByLoginName can find the row by it.
// `stranger` is stored as 0 or 1.
std::int64_t createAccount(Store& store, const Account& account, std::int64_t created, bool stranger) {
  store
      .prepare(
          "INSERT INTO accounts (login_name, name, password_md5, phone, email, created, folded_name, stranger) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .bind(1, account.loginName)
      .bind(2, account.name)
      .bind(3, account.passwordMd5)
      .bind(4, account.phone)
      .bind(5, account.email)
      .bind(6, created)
      .bind(7, foldedName(account.loginName))
      .bind(8, std::int64_t{stranger})
      .run();
  // Read right after the insert on the same store, so it is this row's id.
  return store.lastInsertId();
}

bool accountKnown(Store& store, std::int64_t accountId, std::int64_t now) {
  // Known when the flag is clear, or when the account was created at or before now − kStrangerDay.
  // Created at 1000, it is known from 87400. An unknown id gives false.
  auto query = store.prepare("SELECT 1 FROM accounts WHERE id = ?1 AND (stranger = 0 OR created <= ?2)");
  query.bind(1, accountId).bind(2, now - kStrangerDay);
  return query.step();
}

void accountUsed(Store& store, std::int64_t accountId, std::int64_t now) {
  // During the first day this matches nothing, so an account used only on that day keeps its flag.
  store.prepare("UPDATE accounts SET stranger = 0 WHERE id = ?1 AND stranger = 1 AND created <= ?2")
      .bind(1, accountId)
      .bind(2, now - kStrangerDay)
      .run();
}

void markKnown(Store& store, std::int64_t accountId) {
  store.prepare("UPDATE accounts SET stranger = 0 WHERE id = ?1 AND stranger = 1").bind(1, accountId).run();
}

bool deviceOfKnownAccount(Store& store, std::string_view digest, std::int64_t now, std::int64_t knownFor) {
  // By the digest's index, and only as far as the first known account:
  // however many strangers' accounts share a device, this reads one of them.
  auto query = store.prepare(
      "SELECT 1 FROM known_devices d JOIN accounts a ON a.id = d.account_id "
      "WHERE d.digest = ?1 AND d.last > ?2 AND a.stranger = 0 LIMIT 1");
  // Only devices whose last login falls within knownFor before now count.
  query.bind(1, digest).bind(2, now - knownFor);
  return query.step();
}

bool makeRoomForAccount(Store& store, std::int64_t now) {
  // The oldest first, by the strangers' own index; its rows go with it
  // (each bounded per account), and its comments stay, as anonymous ones.
  auto oldest = store.prepare("SELECT id FROM accounts WHERE stranger = 1 AND created <= ?1 ORDER BY created, id LIMIT 1");
  oldest.bind(1, now - kStrangerDay);
  // No stranger's account is past its first day, so nothing is deleted.
  if (!oldest.step()) return false;
  const std::int64_t id = oldest.integer(0);
  // The read statement is finished before the same table is written.
  oldest.reset();
  store.prepare("DELETE FROM accounts WHERE id = ?1").bind(1, id).run();
  return true;
}

std::string networkOf(std::string_view address) {
  const std::string text(address);
  // Zero-filled and sized for IPv6. IPv4 parsing fills only the first four bytes.
  unsigned char bytes[16] = {};
  auto v4 = [](const unsigned char* b) { return fmt::format("{}.{}.{}.0/24", b[0], b[1], b[2]); };
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return v4(bytes);
  if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return text;
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::equal(std::begin(kMapped), std::end(kMapped), bytes)) return v4(bytes + 12);
  // The first eight bytes are written zero-padded, so 2001:db8:1:2::5 gives
  // "2001:0db8:0001:0002::/64".
  return fmt::format("{:02x}{:02x}:{:02x}{:02x}:{:02x}{:02x}:{:02x}{:02x}::/64", bytes[0], bytes[1], bytes[2], bytes[3],
                     bytes[4], bytes[5], bytes[6], bytes[7]);
}

// Only unexpired rows are read. A missing row gives a default Count, whose zero count makes
// count() start a fresh window.
StoredCounts::Count StoredCounts::find(std::string_view key, std::int64_t now) {
  auto query = store_.prepare("SELECT count, since, last, held_until FROM attempt_counts WHERE key = ?1 AND expires > ?2");
  query.bind(1, key).bind(2, now);
  if (!query.step()) return {};
  return {static_cast<int>(query.integer(0)), query.integer(1), query.integer(2), query.integer(3)};
}

std::int64_t StoredCounts::heldFor(std::string_view key, std::int64_t now) { return heldFor(find(key, now), now); }

void StoredCounts::count(std::string_view key, std::int64_t now, int ceiling, std::int64_t window) {
  count(key, now, ceiling, window, find(key, now));
}

void StoredCounts::count(std::string_view key, std::int64_t now, int ceiling, std::int64_t window, Count c) {
  // With window 3600 and since 100, an attempt at 3700 (3600 elapsed) restarts the count at since
  // 3700.
  if (c.count == 0 || now - c.since >= window) c = Count{0, now, now, 0};
  c.last = now;
  // With ceiling 3, the third attempt in the window and every later one set the hold to the
  // window's end, e.g. since 100 → heldUntil 3700.
  if (++c.count >= ceiling) c.heldUntil = c.since + window;
  // The row lives until the window ends. put() extends that to the hold if the hold is later.
  put(key, c, c.since + window);
}

void StoredCounts::put(std::string_view key, const Count& c, std::int64_t expires) {
  store_
      .prepare(
          "INSERT INTO attempt_counts (key, count, since, last, held_until, expires) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
          "ON CONFLICT(key) DO UPDATE SET count = excluded.count, since = excluded.since, last = excluded.last, "
          "held_until = excluded.held_until, expires = excluded.expires")
      .bind(1, key)
      .bind(2, static_cast<std::int64_t>(c.count))
      .bind(3, c.since)
      .bind(4, c.last)
      .bind(5, c.heldUntil)
      .bind(6, std::max(expires, c.heldUntil))
      .run();
  // Binding max(expires, heldUntil) keeps a row until its hold ends. Lowering sweptTo_ below that
  // expiry stops a later sweep from being skipped: with sweptTo_ 5000 and a new expiry 4000, it
  // becomes 3999.
  sweptTo_ = std::min(sweptTo_, std::max(expires, c.heldUntil) - 1);
  sweep(c.last);
}

void StoredCounts::erase(std::string_view key) {
  store_.prepare("DELETE FROM attempt_counts WHERE key = ?1").bind(1, key).run();
}

int StoredCounts::sweep(std::int64_t now, int most) {
  // Nothing is deleted when every row expired at or before `now` has already gone.
  if (now <= sweptTo_) return 0;
  // By the expiry index, a bounded step: one DELETE of every expired row
  // would hold the store (and every request) for as long as it takes.
  store_
      .prepare(
          "DELETE FROM attempt_counts WHERE rowid IN "
          "(SELECT rowid FROM attempt_counts WHERE expires <= ?1 ORDER BY expires LIMIT ?2)")
      .bind(1, now)
      .bind(2, static_cast<std::int64_t>(most))
      .run();
  const int gone = store_.changes();
  // Deleting fewer than `most` rows means none expired at `now` remain. Deleting exactly `most`
  // leaves sweptTo_ alone, so the next call sweeps again.
  if (gone < most) sweptTo_ = now;
  return gone;
}

std::string waitText(std::int64_t seconds) {
  // Rounds up: 3601 s gives 2 hours, 3600 s gives 60 minutes, 61 s gives 2 minutes, 0 gives 0
  // minutes.
  if (seconds > 3600) return std::to_string((seconds + 3599) / 3600) + "小时";
  return std::to_string((seconds + 59) / 60) + "分钟";
}

// The key's length does not depend on the text. The kind prefix keeps equal texts of different
// kinds apart.
std::string countKey(std::string_view kind, std::string_view text) {
  return std::string(kind) + ":" + platform::crypto::md5Hex(text);
}

namespace {
// Table and key column of each kind: names of this file's own, never input.
const char* tableOf(OwnKind kind) { return kind == OwnKind::Address ? "known_addresses" : "known_devices"; }
const char* columnOf(OwnKind kind) { return kind == OwnKind::Address ? "address" : "digest"; }
}  // namespace

bool knownToAccount(Store& store, OwnKind kind, std::int64_t accountId, std::string_view key, std::int64_t now,
                    const AccountLimits& limits) {
  const std::string table = tableOf(kind), column = columnOf(kind);
  // The table and column come from the fixed names above, and only values are bound. An entry
  // counts only if its last login is within knownFor before now.
  auto query = store.prepare("SELECT 1 FROM " + table + " WHERE account_id = ?1 AND " + column + " = ?2 AND last > ?3");
  query.bind(1, accountId).bind(2, key).bind(3, now - limits.knownFor);
  return query.step();
}

// Upserts first, so the entry just refreshed is among the newest when the prune runs. The prune
// uses knownAddresses as the limit for devices as well.
void rememberForAccount(Store& store, OwnKind kind, std::int64_t accountId, std::string_view key, std::int64_t now,
                        const AccountLimits& limits) {
  const std::string table = tableOf(kind), column = columnOf(kind);
  store
      .prepare("INSERT INTO " + table + " (account_id, " + column +
               ", last) VALUES (?1, ?2, ?3) ON CONFLICT(account_id, " + column + ") DO UPDATE SET last = excluded.last")
      .bind(1, accountId)
      .bind(2, key)
      .bind(3, now)
      .run();
  // The account keeps its newest, and only while they are fresh.
  store
      .prepare("DELETE FROM " + table + " WHERE account_id = ?1 AND (last <= ?2 OR " + column + " NOT IN (SELECT " +
               column + " FROM " + table + " WHERE account_id = ?1 ORDER BY last DESC LIMIT ?3))")
      .bind(1, accountId)
      .bind(2, now - limits.knownFor)
      .bind(3, static_cast<std::int64_t>(limits.knownAddresses))
      .run();
}

// The keys of the reply are mapped from Account fields, and passwordMd5 is left out.
platform::base::Record loginResult(const Account& account) {
  return {{"userId", account.id},
          {"username", account.loginName},
          {"name", account.name},
          {"phoneNumber", account.phone},
          {"email", account.email}};
}

}  // namespace citysim
