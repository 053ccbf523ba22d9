#pragma once
// A dictionary lookup that always answers text, for code that shows or sends
// whatever a reply holds without checking its type first.
#include <string>
#include <string_view>

#include "platform/base/record.h"

// The empty text when the key is absent, its value is null or the record is
// not an object; otherwise the value as text: strings as they are, numbers in
// decimal, booleans as "1" or "0", lists and records as their JSON text.
// Texts such as "(null)" come back unchanged: this is no missing-value test.
std::string safeObjectForKey(const platform::base::Record& record, std::string_view key);
