#pragma once
// What the user-center methods share: reading parameters the way the app
// writes them, paging, the app's input rules and the replies for a request
// without a login.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/record.h"
#include "server/router.h"

namespace citysim {

class Store;

// A decimal integer, blanks around it allowed; nothing for anything else.
std::optional<std::int64_t> parseInteger(std::string_view text);

// One page of a paged list: `page` from 1 and `rows` per page (default 10).
// A page below 1 or unreadable is the first; rows stay within 1 to 100.
struct Paging {
  std::int64_t page = 1;
  std::int64_t rows = 10;
  std::int64_t offset() const { return (page - 1) * rows; }
};
Paging pagingOf(const Request& request);

// The app sends passwords only as MD5: 32 hexadecimal digits. The answer is
// the lowercase form, or nothing when the text is no such digest.
std::optional<std::string> md5Text(std::string_view text);

// The app's e-mail rule: some part of the text is an address; and a text
// that may be kept (kLongestAddress characters, no control character).
bool isEmailAddress(std::string_view text);
// The app's phone rule on the profile page: exactly 11 digits.
bool isPhoneNumber(std::string_view text);

// Degrees as the app sends them: a plain decimal number ("30.274", "-0.5")
// no larger than `limit` either way (90 for a latitude, 180 for a longitude);
// nothing else: no exponent, hexadecimal, "inf" or "nan", which the store
// would read otherwise than this does.
std::optional<double> parseDegrees(std::string_view text, double limit);

// Whether a place a client saves lies at 0°,0°: what an address look-up
// that failed leaves behind, never a place of the city.
bool isNullIsland(double lat, double lon);

// Text without blanks (spaces, tabs, line breaks) at either end.
std::string_view trimmed(std::string_view text);

// ---- What a client stores ----------------------------------------------------

// Every text a client stores has a ceiling, in characters, so that what a
// row may hold is known (server/README.md adds it up).
inline constexpr std::size_t kLongestName = 50;      // a road, place, district or city name; a title
inline constexpr std::size_t kLongestAddress = 100;  // an address, a phone text, an e-mail address
inline constexpr std::size_t kLongestCode = 20;      // a type letter, a code, a channel

// Strangers' comments from everyone within a day: however many addresses,
// networks and new accounts strangers have, their comments grow the
// feedback table by at most this many rows a day, each of bounded texts.
// Past it, a stranger's comment takes the place of an old one without an
// account, or waits for the day's end (server/frame_methods.cpp).
inline constexpr int kCommentsPerDay = 10'000;

// Whether the text shows as nothing at all: empty, or only characters the
// name fold drops (blanks of every width, zero-width and invisible
// characters, marks, the symbols our fonts draw as an empty box).
bool looksBlank(std::string_view text);
// Whether the text holds a control character (U+0000 to U+001F, U+007F to
// U+009F): no stored name or line may, and U+001F separates the parts of
// what a favourite is (favourites.item).
bool holdsControl(std::string_view text);
// Whether the text holds a character that changes how the text around it
// shows without showing itself: the direction marks, embeddings, overrides
// and isolates (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069:
// "abc\u202Egnp.exe" shows as "abcexe.png"), the line and paragraph
// separators U+2028 and U+2029 (a line break inside a name; JavaScript
// reads one as the end of a line) and the byte-order mark U+FEFF.
bool holdsHiddenFormat(std::string_view text);
// Why a text a client stores is refused, or nothing when it may be kept:
// longer than `longest` characters, a control or hidden format character in
// it (Control), or blank to the eye: when `required`, or when an optional
// text is given (more than ASCII blanks) and shows as nothing.
enum class TextFault { None, Blank, TooLong, Control };
TextFault storedTextFault(std::string_view text, std::size_t longest, bool required);
// Degrees as every stored place keeps and sends them back: six decimals
// (about 0.1 m), whatever the client wrote ("+30.2", "030.20000").
std::string degreesText(double value);
// A text field of a JSON value a client sends: the text, "" when it is
// absent or null, a number's digits; nothing when it is a list, an object or
// a truth value, which no text field of the app is.
std::optional<std::string> jsonText(const platform::base::Record& record, std::string_view key);
// Text with its ASCII capitals made small: how login names and e-mail
// addresses compare.
std::string foldedCase(std::string_view text);
// A login name as names compare: case and width folded, combining marks and
// every character that shows as blank, as nothing or as an empty box folded
// away ("Ｈｅｓｈａ", "he\u200Bsha", "hésha", "hesha\u3000" and "hesha\uFFFC"
// are "hesha").
std::string foldedName(std::string_view text);
// The symbols and marks the app's fonts draw as nothing or as an empty box,
// sorted: what foldedName drops beyond the blank character classes.
std::span<const char32_t> blankLookingSymbols();
// Names folded otherwise than before are folded again when the store opens.
inline constexpr std::string_view kNameFold = "3";

// Well-formed UTF-8 without a NUL or a noncharacter (U+FFFF and its kind,
// which are not for exchange and which some programs take for an end
// mark): what a text field of the app can send.
bool isText(std::string_view text);
// Whether every name and text inside a JSON value, at any depth, is text.
bool holdsOnlyText(const platform::base::Record& value);
// The 400 refusal of a parameter that holds what is no text, naming it when
// the name itself is text.
Reply notText(std::string_view name);

// "yyyy-MM-dd HH:mm:ss" in the city's time zone (GMT+8).
std::string cityDateTime(std::int64_t epochSeconds);

// Seeded figures that come out the same on every platform: a 64-bit mix of
// the bits, and the FNV-1a hash of a text (std::hash may differ).
std::uint64_t mixBits(std::uint64_t h);
std::uint64_t stableHash(std::string_view text);

// A text as one value of a URL query: unreserved characters kept, the rest %XX.
std::string queryEscaped(std::string_view text);

// Compares two texts in time that does not depend on where they differ.
bool sameSecret(std::string_view a, std::string_view b);

// ---- Favourites --------------------------------------------------------------

// What one account keeps of each kind of favourite (bus stops, places,
// roads): more than a rider uses, and few enough that reading all of them
// costs a request little. Rows kept from before the bound stay and are
// listed; only adding more is refused.
inline constexpr std::int64_t kMostFavourites = 100;

// The statements that read favourites. Each finds its rows by an index,
// reading none of the user's others: a favourite by what it is (`item`, a
// column that the store computes from the payload) or a place by its code;
// a list by its newest, at most kMostFavourites of them or one page.
namespace favouriteSql {
// How many the user keeps of kind ?2, counted up to ?3.
inline constexpr const char* kCountUpTo =
    "SELECT count(*) FROM (SELECT 1 FROM favourites WHERE user_id = ?1 AND kind = ?2 LIMIT ?3)";
// The user's favourites of kind ?2, newest first: ?3 of them from the ?4th.
inline constexpr const char* kNewest =
    "SELECT id, payload FROM favourites WHERE user_id = ?1 AND kind = ?2 ORDER BY created DESC, id DESC "
    "LIMIT ?3 OFFSET ?4";
// A road by district ?2 and name ?3.
inline constexpr const char* kRoad =
    "SELECT 1 FROM favourites WHERE user_id = ?1 AND kind = 'road' AND item = ?2 || char(31) || ?3 LIMIT 1";
// A bus stop by line ?2, direction ?3 and number along it ?4.
inline constexpr const char* kBusStop =
    "SELECT 1 FROM favourites WHERE user_id = ?1 AND kind = 'busstop' AND item = ?2 || char(31) || ?3 || char(31) "
    "|| ?4 LIMIT 1";
// A place of name ?2 within about a metre of latitude ?3, longitude ?4.
inline constexpr const char* kPlaceNamed =
    "SELECT 1 FROM favourites WHERE user_id = ?1 AND kind = 'place' AND item = ?2 "
    "AND abs(CAST(json_extract(payload, '$.geoLat') AS REAL) - ?3) < 0.00001 "
    "AND abs(CAST(json_extract(payload, '$.geoLon') AS REAL) - ?4) < 0.00001 LIMIT 1";
// A place of feature ?2 and code ?3.
inline constexpr const char* kPlaceCoded =
    "SELECT 1 FROM favourites WHERE user_id = ?1 AND code = ?2 || char(31) || ?3 LIMIT 1";
// Deletes the user's public-bicycle favourite of code ?2.
inline constexpr const char* kDeleteBicycle = "DELETE FROM favourites WHERE user_id = ?1 AND code = '103' || char(31) || ?2";
}  // namespace favouriteSql

// Whether the user keeps kMostFavourites of the kind ("road", "busstop",
// "place") already; reads no more than that many. Hold store.lock().
bool favouritesFull(Store& store, std::int64_t user, std::string_view kind);
// The refusal of one more favourite of the kind, as the app shows it.
std::string favouritesFullText(std::string_view kind);

// A method that needs a login got a request without a live session.
// The lists whose screens look for `timeout` get the lapsed-login form with
// `body` (their own failure shape) as the rest of the reply; the others a
// plain refusal.
inline constexpr std::string_view kNotLoggedIn = "您当前为登出状态，请重新登录";
Reply loginLapsed(platform::base::Record body);
Reply notLoggedIn();

}  // namespace citysim
