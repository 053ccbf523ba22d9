/*
 * Turns one member of a record into text according to its JSON type, answering empty text for
 * non-objects, absent keys and nulls.
 */
#include "src/Utility/Customm/SafeObjectForKey.h"

#include <nlohmann/json.hpp>

std::string safeObjectForKey(const platform::base::Record& record, std::string_view key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_boolean()) return it->get<bool>() ? "1" : "0";
  if (it->is_number()) return platform::base::valueText(*it);
  return it->dump();
}
