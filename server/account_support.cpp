#include "server/account_support.h"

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

platform::base::Record loginResult(const Account& account) {
  return {{"userId", account.id},
          {"username", account.loginName},
          {"name", account.name},
          {"phoneNumber", account.phone},
          {"email", account.email}};
}

}  // namespace citysim
