#pragma once
// Account rows as the account methods read and write them. Callers hold
// store.lock().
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

}  // namespace citysim
