#pragma once
// Records: the dictionaries that replies, table rows and screens pass around.
// They are nlohmann::json objects; this header keeps the full json header out
// of files that only pass records along.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace platform::base {

using Record = nlohmann::json;

// A value counts as missing when it is absent, null, or one of the texts
// "", "(null)", "null", "(NULL)", "NULL", "<null>".
bool isMissing(const Record& value);
bool isMissingText(std::string_view text);
// The value under key of an object record is missing (also when record is not an object).
bool isMissing(const Record& record, std::string_view key);

// The value under key as text: strings as they are, numbers and booleans in
// their usual text form, anything missing as fallback.
std::string textOf(const Record& record, std::string_view key, std::string_view fallback = "");
std::string valueText(const Record& value, std::string_view fallback = "");

// A reply flag such as `success` or `timeout` read as a number equal to 1:
// JSON true, the number 1 and the text "1" count.
bool isTrueFlag(const Record& record, std::string_view key);

}  // namespace platform::base
