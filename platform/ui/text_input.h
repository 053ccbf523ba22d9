#pragma once
// Typing: the first responder takes keys when it is a KeyInput (text fields
// and text views). Ranges count characters (Unicode code points) of UTF-8 text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

struct TextRange {
  size_t location = 0;
  size_t length = 0;
  bool operator==(const TextRange&) const = default;
};

class KeyInput {
 public:
  virtual ~KeyInput() = default;
  virtual void insertText(const std::string& text) = 0;
  virtual void deleteBackward() = 0;
  virtual void returnKey() = 0;
};

// Characters in UTF-8 text.
size_t characterCount(std::string_view utf8);
// text with the characters of range replaced (the range is clamped to the text).
std::string replaceCharacters(std::string_view utf8, TextRange range, std::string_view replacement);
// The text split into characters.
std::vector<std::string> splitCharacters(std::string_view utf8);

}  // namespace platform::ui
