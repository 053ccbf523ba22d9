#pragma once
// Records: the dictionaries that replies, table rows and screens pass around.
// They are nlohmann::json objects; this header keeps the full json header out
// of files that only pass records along.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace platform::base {

using Record = nlohmann::json;

// The deepest nesting of arrays and objects parseRecord takes. No reply,
// stored file or bundled table of the app goes past ten levels; copying,
// comparing or writing out a record recurses once a level, so a record read
// from outside must stay shallow enough for the stack of any thread.
inline constexpr int kMaxRecordDepth = 256;

// A record from JSON text that came from outside the app: a server's reply,
// a file the app stored, a bundled table or interface file. Text that is not
// JSON, or that nests arrays and objects deeper than kMaxRecordDepth, gives a
// discarded record (is_discarded()); nothing throws.
Record parseRecord(std::string_view text);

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
