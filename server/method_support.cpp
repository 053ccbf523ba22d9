#include "server/method_support.h"

#include <fmt/core.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/text/regex.h"
#include "server/store.h"

namespace citysim {

using platform::base::Record;

std::optional<std::int64_t> parseInteger(std::string_view text) {
  text = trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Paging pagingOf(const Request& request) {
  Paging paging;
  if (auto page = parseInteger(request.param("page")); page && *page > 1)
    paging.page = std::min<std::int64_t>(*page, 1'000'000);
  if (auto rows = parseInteger(request.param("rows"))) paging.rows = std::clamp<std::int64_t>(*rows, 1, 100);
  return paging;
}

std::optional<std::string> md5Text(std::string_view text) {
  if (text.size() != 32) return std::nullopt;
  std::string lower;
  for (char c : text) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    lower.push_back(c);
  }
  return lower;
}

bool isEmailAddress(std::string_view text) {
  // Compiled once; a Regex may be shared between the worker threads.
  static const auto pattern = platform::text::Regex::compile(R"(\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)");
  return pattern && storedTextFault(text, kLongestAddress, false) == TextFault::None && pattern->contains(text);
}

bool isPhoneNumber(std::string_view text) {
  return text.size() == 11 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string foldedCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// The symbols the app's fonts draw as nothing, or as an empty box (crossed
// or not) such as a missing glyph shows as: read off the fonts by a test that
// draws every symbol and mark, which fails with the list to put here when the
// fonts draw otherwise. Sorted.
constexpr std::array<char32_t, 19> kBlankLooking = {
    0x22A0, 0x2327, 0x2337, 0x2395, 0x25A1, 0x25A2, 0x25AB, 0x25AD, 0x25AF, 0x25FB,
    0x25FD, 0x2610, 0x2612, 0x2751, 0x2752, 0x2800, 0x2B1A, 0x303F, 0xFFFC,
};

std::span<const char32_t> blankLookingSymbols() { return kBlankLooking; }

std::string foldedName(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return foldedCase(text);
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // Case, width and the invisible characters (zero-width spaces and joiners,
  // soft hyphens, the Hangul fillers) go with the compatibility case fold;
  // the marks that combine with a letter go once the letters are taken
  // apart, and so does every other character that shows as blank, as
  // nothing or as an empty box: spaces of every width, controls and format
  // characters, the symbols our fonts draw so (kBlankLooking), and code
  // points with no glyph of their own (private use, unassigned). "hesha"
  // followed by any of them reads "hesha", so it is.
  icu::UnicodeString parts = nfd->normalize(fold->normalize(source, status), status);
  if (U_FAILURE(status)) return foldedCase(text);
  icu::UnicodeString bare;
  for (std::int32_t i = 0; i < parts.length();) {
    const UChar32 c = parts.char32At(i);
    i += U16_LENGTH(c);
    if (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_Z_MASK | U_GC_C_MASK)) continue;
    if (u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) continue;
    if (std::binary_search(kBlankLooking.begin(), kBlankLooking.end(), static_cast<char32_t>(c))) continue;
    if (c == 0x1D159) continue;  // MUSICAL SYMBOL NULL NOTEHEAD, in no font of ours
    bare.append(c);
  }
  std::string out;
  nfc->normalize(bare, status).toUTF8String(out);
  return U_SUCCESS(status) ? out : foldedCase(text);
}

bool isText(std::string_view text) {
  const auto size = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < size;) {
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    if (c <= 0 || U_IS_UNICODE_NONCHAR(c)) return false;
  }
  return true;
}

bool holdsOnlyText(const Record& value) {
  if (value.is_string()) return isText(value.get_ref<const std::string&>());
  if (value.is_array()) return std::all_of(value.begin(), value.end(), holdsOnlyText);
  if (!value.is_object()) return true;
  for (const auto& [name, inner] : value.items())
    if (!isText(name) || !holdsOnlyText(inner)) return false;
  return true;
}

Reply notText(std::string_view name) {
  return Reply::failure(isText(name) ? "参数" + std::string(name) + "含有无效的字符" : "请求参数含有无效的字符", 400);
}

std::string cityDateTime(std::int64_t epochSeconds) {
  using namespace std::chrono;
  sys_seconds local{seconds{epochSeconds + 8 * 3600}};
  auto day = floor<days>(local);
  year_month_day date{day};
  hh_mm_ss time{local - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

std::uint64_t mixBits(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

std::uint64_t stableHash(std::string_view text) {
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
  return h;
}

std::string queryEscaped(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

bool sameSecret(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
  return diff == 0;
}

Reply loginLapsed(Record body) {
  body["timeout"] = true;
  body["message"] = kNotLoggedIn;
  return Reply::json(body);
}

std::optional<double> parseDegrees(std::string_view text, double limit) {
  text = trimmed(text);
  // Digits with at most one point among or after them, a sign before.
  std::string_view number = text;
  if (!number.empty() && (number.front() == '-' || number.front() == '+')) number.remove_prefix(1);
  const auto isDigitOrPoint = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
  if (number.empty() || number.front() == '.' || std::count(number.begin(), number.end(), '.') > 1 ||
      !std::all_of(number.begin(), number.end(), isDigitOrPoint))
    return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value) || std::abs(value) > limit)
    return std::nullopt;
  return text.front() == '-' ? -value : value;
}

bool looksBlank(std::string_view text) {
  // Most texts show at once: a printable ASCII character or a common
  // ideograph (U+4E00 to U+9FFF) is nothing the fold drops, and spares it.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c > 0x20 && c < 0x7F) return false;
    if (c >= 0xE4 && c <= 0xE9 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80 &&
        (c > 0xE4 || static_cast<unsigned char>(text[i + 1]) >= 0xB8))
      return false;
  }
  return foldedName(text).empty();
}

bool holdsControl(std::string_view text) {
  const auto size = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < size;) {
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

bool holdsHiddenFormat(std::string_view text) {
  const auto size = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < size;) {
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
        c == 0x2028 || c == 0x2029 || c == 0xFEFF)
      return true;
  }
  return false;
}

TextFault storedTextFault(std::string_view text, std::size_t longest, bool required) {
  if (holdsControl(text) || holdsHiddenFormat(text)) return TextFault::Control;
  std::size_t characters = 0;
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
  if (characters > longest) return TextFault::TooLong;
  // An optional text may be left empty, never filled with what shows as nothing.
  if ((required || !trimmed(text).empty()) && looksBlank(text)) return TextFault::Blank;
  return TextFault::None;
}

std::string degreesText(double value) { return fmt::format("{:.6f}", value); }

std::optional<std::string> jsonText(const Record& record, std::string_view key) {
  if (!record.is_object()) return std::string();
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return std::string();
  if (it->is_string() || it->is_number()) return platform::base::textOf(record, key);
  return std::nullopt;
}

Reply notLoggedIn() { return Reply::failure(kNotLoggedIn); }

bool favouritesFull(Store& store, std::int64_t user, std::string_view kind) {
  auto query = store.prepare(favouriteSql::kCountUpTo);
  query.bind(1, user).bind(2, kind).bind(3, kMostFavourites);
  return query.step() && query.integer(0) >= kMostFavourites;
}

std::string favouritesFullText(std::string_view kind) {
  const std::string most = std::to_string(kMostFavourites);
  if (kind == "road") return "收藏的路段最多" + most + "条，请先删除不再需要的收藏";
  if (kind == "busstop") return "收藏的站点最多" + most + "个，请先删除不再需要的收藏";
  return "收藏的地点最多" + most + "个，请先删除不再需要的收藏";
}

bool isNullIsland(double lat, double lon) { return std::abs(lat) < 1e-6 && std::abs(lon) < 1e-6; }

}  // namespace citysim
