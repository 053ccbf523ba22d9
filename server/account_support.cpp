#include "server/account_support.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/crypto/crypto.h"
#include "server/method_support.h"

namespace citysim {

namespace {

constexpr const char* kColumns = "SELECT id, login_name, name, password_md5, phone, email FROM accounts ";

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
  query.bind(1, foldedName(loginName)).bind(2, loginName);
  return one(std::move(query));
}

std::optional<Account> accountByEmail(Store& store, std::string_view email) {
  if (email.empty()) return std::nullopt;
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
  query.bind(1, email).bind(2, except.value_or(0));
  return query.step();
}

std::int64_t createAccount(Store& store, const Account& account, std::int64_t created) {
  store
      .prepare(
          "INSERT INTO accounts (login_name, name, password_md5, phone, email, created, folded_name) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind(1, account.loginName)
      .bind(2, account.name)
      .bind(3, account.passwordMd5)
      .bind(4, account.phone)
      .bind(5, account.email)
      .bind(6, created)
      .bind(7, foldedName(account.loginName))
      .run();
  return store.lastInsertId();
}

StoredCounts::Count StoredCounts::find(std::string_view key, std::int64_t now) {
  auto query = store_.prepare("SELECT count, since, last, held_until FROM attempt_counts WHERE key = ?1 AND expires > ?2");
  query.bind(1, key).bind(2, now);
  if (!query.step()) return {};
  return {static_cast<int>(query.integer(0)), query.integer(1), query.integer(2), query.integer(3)};
}

std::int64_t StoredCounts::heldFor(std::string_view key, std::int64_t now) {
  return std::max<std::int64_t>(0, find(key, now).heldUntil - now);
}

void StoredCounts::count(std::string_view key, std::int64_t now, int ceiling, std::int64_t window) {
  Count c = find(key, now);
  if (c.count == 0 || now - c.since >= window) c = Count{0, now, now, 0};
  c.last = now;
  if (++c.count >= ceiling) c.heldUntil = c.since + window;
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
  sweptTo_ = std::min(sweptTo_, std::max(expires, c.heldUntil) - 1);
  sweep(c.last);
}

void StoredCounts::erase(std::string_view key) {
  store_.prepare("DELETE FROM attempt_counts WHERE key = ?1").bind(1, key).run();
}

int StoredCounts::sweep(std::int64_t now, int most) {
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
  if (gone < most) sweptTo_ = now;
  return gone;
}

std::string waitText(std::int64_t seconds) {
  if (seconds > 3600) return std::to_string((seconds + 3599) / 3600) + "小时";
  return std::to_string((seconds + 59) / 60) + "分钟";
}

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
  auto query = store.prepare("SELECT 1 FROM " + table + " WHERE account_id = ?1 AND " + column + " = ?2 AND last > ?3");
  query.bind(1, accountId).bind(2, key).bind(3, now - limits.knownFor);
  return query.step();
}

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

platform::base::Record loginResult(const Account& account) {
  return {{"userId", account.id},
          {"username", account.loginName},
          {"name", account.name},
          {"phoneNumber", account.phone},
          {"email", account.email}};
}

}  // namespace citysim
