/*
 * Converts UTF-8 to ICU's UTF-16, where invalid bytes become U+FFFD, and walks the
 * grapheme-cluster boundaries of a per-thread character break iterator. characterCount counts
 * those boundaries, utf16Length is the converted length, and substringByCharacters slices between
 * two boundaries and converts back to UTF-8.
 */
#include "platform/text/utf8.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace platform::text {

namespace {

icu::UnicodeString utf8Unicode(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// Building a break iterator loads rules; keep one per thread.
icu::BreakIterator* characterBreaks() {
  // The lambda runs once per thread. If it fails, nullptr stays for that thread and callers take
  // their fallbacks.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(it) : nullptr;
  }();
  return iterator.get();
}

}  // namespace

size_t characterCount(std::string_view utf8) {
  icu::UnicodeString text = utf8Unicode(utf8);
  icu::BreakIterator* breaks = characterBreaks();
  // Without an iterator this counts code points, so e plus a combining accent counts as 2 instead
  // of 1.
  if (!breaks) return static_cast<size_t>(text.countChar32());
  breaks->setText(text);
  size_t count = 0;
  // Each boundary after offset 0 ends one character. For example, "e" plus U+0301 has a single
  // boundary at 2, giving a count of 1.
  for (int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next()) ++count;
  return count;
}

size_t utf16Length(std::string_view utf8) { return static_cast<size_t>(utf8Unicode(utf8).length()); }

std::string substringByCharacters(std::string_view utf8, size_t start, size_t count) {
  icu::UnicodeString text = utf8Unicode(utf8);
  icu::BreakIterator* breaks = characterBreaks();
  if (!breaks) return {};
  breaks->setText(text);
  // Walk to the boundary before character `start`, then `count` characters on.
  int32_t from = breaks->first();
  // first() is offset 0, and each next() skips one character.
  for (size_t i = 0; i < start && from != icu::BreakIterator::DONE; ++i) from = breaks->next();
  // A start at or past the character count gives the empty text.
  if (from == icu::BreakIterator::DONE || from >= text.length()) return {};
  int32_t to = from;
  for (size_t i = 0; i < count; ++i) {
    int32_t next = breaks->next();
    // The default count of npos stops here, at the end of the text.
    if (next == icu::BreakIterator::DONE) break;
    to = next;
  }
  std::string out;
  // from and to are UTF-16 offsets into the converted text.
  text.tempSubStringBetween(from, to).toUTF8String(out);
  return out;
}

}  // namespace platform::text
