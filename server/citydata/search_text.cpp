#include "server/citydata/search_text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "server/citydata/geo.h"

namespace citydata {

namespace {

// The combining accents of Latin, Greek and Cyrillic letters ("ô" is o and
// one of them). The voicing marks of kana are no accents: "ガ" stays itself.
bool accent(UChar32 c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Text that folding leaves as it is but for ASCII capitals: ASCII and the
// CJK ideographs and punctuation, most of a place list.
bool plain(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (b < 0xE0 || b >= 0xF0) return false;
    char32_t c = firstCodePoint(utf8.substr(i));
    if (!((c >= 0x3000 && c <= 0x303F) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF))) return false;
    i += 3;
  }
  return true;
}

}  // namespace

std::string searchText(std::string_view utf8) {
  if (plain(utf8)) {
    std::string out(utf8);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  if (U_FAILURE(status)) return std::string(utf8);
  icu::UnicodeString decomposed = nfd->normalize(text, status);
  if (U_FAILURE(status)) return std::string(utf8);
  decomposed.foldCase();
  icu::UnicodeString bare;
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (!accent(c)) bare.append(c);
  }
  // Composed again, so a Hangul syllable or a voiced kana stays one character.
  icu::UnicodeString composed = nfc->normalize(bare, status);
  std::string out;
  (U_SUCCESS(status) ? composed : bare).toUTF8String(out);
  return out;
}

}  // namespace citydata
