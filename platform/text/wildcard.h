#pragma once
// A wildcard match of a whole text, as a list filter asks "is this entry
// like that pattern": "*" stands for any run of characters (none included)
// and "?" for exactly one. Case and diacritics are folded on both sides
// through ICU ("É" matches "e"), so a typed pattern finds what it reads like.
// No other character is special: a pattern is never a regular expression.
#include <string_view>

namespace platform::text {

bool wildcardMatches(std::string_view pattern, std::string_view text);

}  // namespace platform::text
