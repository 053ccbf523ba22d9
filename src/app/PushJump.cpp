#include "src/app/PushJump.h"

#include <climits>
#include <cstdlib>
#include <nlohmann/json.hpp>

int PushJump::codeOf(const platform::base::Record& value) {
  if (value.is_number_integer()) {
    const auto number = value.get<int64_t>();
    return number < INT_MIN || number > INT_MAX ? kNone : int(number);
  }
  if (value.is_number()) {
    const double number = value.get<double>();
    return number < INT_MIN || number > INT_MAX ? kNone : int(number);
  }
  if (value.is_string()) {
    const long number = std::strtol(value.get_ref<const std::string&>().c_str(), nullptr, 10);
    return number < INT_MIN || number > INT_MAX ? kNone : int(number);
  }
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  return kNone;
}

int PushJump::codeOf(const platform::base::Record& record, std::string_view key) {
  if (!record.is_object()) return kNone;
  auto it = record.find(key);
  return it == record.end() ? kNone : codeOf(*it);
}
