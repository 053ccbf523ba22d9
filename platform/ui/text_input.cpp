/*
 * Works on UTF-8 text by character: a byte not of the form 10xxxxxx starts a character, so
 * counting, splitting and byte offsets all skip continuation bytes.
 */
#include "platform/ui/text_input.h"

#include <algorithm>

namespace platform::ui {

namespace {
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset of character index (the end when past it).
size_t byteOffset(std::string_view s, size_t index) {
  size_t i = 0, n = 0;
  // An index past the end stops at s.size(), which clamps ranges; in "aé" (1+2 bytes), index 2
  // gives offset 3.
  while (i < s.size() && n < index) {
    ++i;
    while (i < s.size() && isContinuation(static_cast<unsigned char>(s[i]))) ++i;
    ++n;
  }
  return i;
}
}  // namespace

size_t characterCount(std::string_view s) {
  return size_t(std::count_if(s.begin(), s.end(), [](char c) { return !isContinuation(static_cast<unsigned char>(c)); }));
}

std::string replaceCharacters(std::string_view s, TextRange range, std::string_view replacement) {
  size_t a = byteOffset(s, range.location);
  // When location lies past the end, a and b are both the size, so replacement is appended.
  size_t b = byteOffset(s, range.location + range.length);
  std::string out(s.substr(0, a));
  out += replacement;
  out += s.substr(b);
  return out;
}

std::vector<std::string> splitCharacters(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    // Starting j at i+1 makes a stray leading continuation byte its own piece.
    size_t j = i + 1;
    while (j < s.size() && isContinuation(static_cast<unsigned char>(s[j]))) ++j;
    out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace platform::ui
