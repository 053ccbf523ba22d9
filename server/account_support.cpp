#include "server/account_support.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace citysim {

namespace {

constexpr const char* kColumns = "SELECT id, login_name, name, password_md5, phone, email FROM accounts ";

std::optional<Account> one(Statement query) {
  if (!query.step()) return std::nullopt;
  return Account{query.integer(0), query.text(1), query.text(2), query.text(3), query.text(4), query.text(5)};
}

}  // namespace

std::optional<Account> accountByLoginName(Store& store, std::string_view loginName) {
  auto query = store.prepare(std::string(kColumns) + "WHERE lower(login_name) = lower(?1)");
  query.bind(1, loginName);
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
          "INSERT INTO accounts (login_name, name, password_md5, phone, email, created) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(1, account.loginName)
      .bind(2, account.name)
      .bind(3, account.passwordMd5)
      .bind(4, account.phone)
      .bind(5, account.email)
      .bind(6, created)
      .run();
  return store.lastInsertId();
}

const HeldCounts::Count* HeldCounts::find(const std::string& key) const {
  auto it = counts_.find(key);
  return it == counts_.end() ? nullptr : &it->second;
}

std::int64_t HeldCounts::heldFor(const std::string& key, std::int64_t now) const {
  const Count* c = find(key);
  return c ? std::max<std::int64_t>(0, c->heldUntil - now) : 0;
}

void HeldCounts::count(const std::string& key, std::int64_t now, int ceiling, std::int64_t window) {
  update(key, now, [&](Count& c) {
    if (c.count == 0 || now - c.since >= window) c = Count{0, now, now, 0};
    if (++c.count >= ceiling) c.heldUntil = c.since + window;
  });
}

void HeldCounts::erase(const std::string& key) {
  auto it = counts_.find(key);
  if (it == counts_.end()) return;
  unindex(it);
  counts_.erase(it);
}

HeldCounts::Counts::iterator HeldCounts::entry(const std::string& key, std::int64_t now) {
  if (auto it = counts_.find(key); it != counts_.end()) return it;
  if (counts_.size() >= mostKept_ && !counts_.empty()) {
    // Holds that have ended make their keys free again.
    while (!held_.empty() && held_.begin()->first <= now) {
      auto ended = counts_.find(*held_.begin()->second);
      held_.erase(held_.begin());
      free_.emplace(ended->second.last, &ended->first);
    }
    Order& from = free_.empty() ? held_ : free_;
    auto gone = counts_.find(*from.begin()->second);
    from.erase(from.begin());
    counts_.erase(gone);
  }
  auto it = counts_.emplace(key, Count{}).first;
  index(it, now);
  return it;
}

void HeldCounts::index(Counts::iterator it, std::int64_t now) {
  if (it->second.heldUntil > now)
    held_.emplace(it->second.heldUntil, &it->first);
  else
    free_.emplace(it->second.last, &it->first);
}

void HeldCounts::unindex(Counts::iterator it) {
  free_.erase({it->second.last, &it->first});
  held_.erase({it->second.heldUntil, &it->first});
}

platform::base::Record loginResult(const Account& account) {
  return {{"userId", account.id},
          {"username", account.loginName},
          {"name", account.name},
          {"phoneNumber", account.phone},
          {"email", account.email}};
}

}  // namespace citysim
