#pragma once
// UTF-8 text measured and cut the way the user sees it. A "character" is a
// user-perceived character (an extended grapheme cluster): "é" written as e
// plus a combining accent, or a flag made of two regional indicators, is one.
// Invalid bytes count as one replacement character each.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

size_t characterCount(std::string_view utf8);
// Length in UTF-16 code units (what text-field limits and ranges count).
size_t utf16Length(std::string_view utf8);
// Up to `count` characters from character `start`; empty when start is past the end.
std::string substringByCharacters(std::string_view utf8, size_t start, size_t count = std::string::npos);

}  // namespace platform::text
