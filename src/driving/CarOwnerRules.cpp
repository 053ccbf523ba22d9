/*
 * Checks the car owner pages' input texts, picks a help-service number from the SIM's codes,
 * builds the removal message and decides the resend guard from the history. The functions share no
 * state; the formatting and the parsing of history times both go through kHistoryTimePattern and
 * the "en_US" locale, so a time written by historyTime reads back in mustWaitBeforeResend.
 */
#include "src/driving/CarOwnerRules.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/text/dates.h"

namespace carowner {

namespace {

// The cast keeps bytes of multi-byte text, which are negative as char, away from the undefined
// behaviour of std::isalnum.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool allWordChars(std::string_view text, size_t length) {
  // The length is counted in bytes, so a character that takes several bytes fails here or at the
  // character check.
  if (text.size() != length) return false;
  for (char c : text)
    if (!isWordChar(c)) return false;
  return true;
}

int codeNumber(const std::string& text) {
  // Text of 1 to 3 digits cannot overflow an int, so stoi never throws here; "01" gives 1, and
  // anything else gives -1.
  if (text.empty() || text.size() > 3) return -1;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  return std::stoi(text);
}

}  // namespace

bool isPlateText(std::string_view text) { return allWordChars(text, 5); }

bool isChassisText(std::string_view text) { return allWordChars(text, 6); }

bool isIdentityText(std::string_view text) {
  if (text.size() != 18) return false;
  for (size_t i = 0; i < 17; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return isWordChar(text[17]);
}

std::string upperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return upper;
}

std::string plateTypeCode(int code) { return code <= 9 ? "0" + std::to_string(code) : std::to_string(code); }

Carrier carrierOf(const std::optional<platform::device::CarrierInfo>& sim) {
  if (!sim) return Carrier::NoSim;
  const int country = codeNumber(sim->mobileCountryCode);
  // An unreadable network code with country 460 becomes -1 and falls to NoSim; for example "460"
  // and "01" give SecondNumber.
  const int network = codeNumber(sim->mobileNetworkCode);
  // The help service only answers Chinese numbers: a SIM from abroad is not
  // a missing SIM, and says so.
  if (country != 460) return Carrier::Unsupported;
  switch (network) {
    case 0:
    case 2:
    case 7:
      return Carrier::FirstNumber;
    case 1:
    case 6:
      return Carrier::SecondNumber;
    case 3:
    case 5:
    case 11:
    case 20:
      return Carrier::Unsupported;
    default:
      return Carrier::NoSim;
  }
}

// For example "ab123" with large gives "BAB123B".
std::string removalBody(std::string_view plate, bool large) { return "B" + upperAscii(plate) + (large ? "B" : "A"); }

std::string historyTime(TimePoint t) { return platform::text::formatDate(t, kHistoryTimePattern, {}, "en_US"); }

bool mustWaitBeforeResend(const platform::base::Record& history, std::string_view plate, TimePoint now) {
  if (!history.is_array()) return false;
  const std::string wanted = upperAscii(plate);
  for (const auto& entry : history) {
    if (upperAscii(platform::base::textOf(entry, "carnum", "")) != wanted) continue;
    // Both sides are moments: the week-based year and the 12-hour clock of
    // older entries' writing would make December or the afternoon look early.
    auto when = platform::text::parseDate(platform::base::textOf(entry, "time", ""), kHistoryTimePattern, {}, "en_US");
    // Only the first entry with the same plate decides: an unreadable time ends the search with no
    // wait, and later entries are not read.
    if (!when) return false;
    // An entry at 12:00:00 blocks until 12:09:59 and frees at 12:10:00; a time after now never
    // blocks.
    return now >= *when && now - *when < std::chrono::minutes(10);
  }
  return false;
}

}  // namespace carowner
