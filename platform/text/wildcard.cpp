/*
 * folded turns each side into code points that are NFD-decomposed and case-folded, with
 * non-spacing marks dropped. For example, "É" becomes E plus U+0301, then e plus the mark, and
 * finally just e. wildcardMatches then compares the two vectors with a greedy scan that backtracks
 * only to the last star.
 */
#include "platform/text/wildcard.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <vector>

namespace platform::text {

namespace {

// Code points of the text decomposed, without combining marks, case-folded.
std::vector<UChar32> folded(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  // If the NFD instance is unavailable, only case folding applies.
  if (U_SUCCESS(status)) {
    icu::UnicodeString decomposed = nfd->normalize(text, status);
    if (U_SUCCESS(status)) text = decomposed;
  }
  text.foldCase();
  std::vector<UChar32> out;
  for (int32_t i = 0; i < text.length();) {
    UChar32 c = text.char32At(i);
    // Stepping by U16_LENGTH keeps a surrogate pair as one code point.
    i += U16_LENGTH(c);
    if (u_charType(c) != U_NON_SPACING_MARK) out.push_back(c);
  }
  return out;
}

}  // namespace

bool wildcardMatches(std::string_view pattern, std::string_view text) {
  const auto p = folded(pattern);
  const auto t = folded(text);
  // Greedy with one backtrack point: the last "*" seen, retried one character later.
  size_t pi = 0, ti = 0, star = std::string_view::npos, resume = 0;
  while (ti < t.size()) {
    // "?" consumes exactly one folded code point.
    if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && p[pi] == t[ti]))) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      resume = ti;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ti = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace platform::text
