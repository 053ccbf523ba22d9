#pragma once
// The car owner's pages' rules, apart from their screens: what a plate,
// chassis or identity text must look like, the plate-type code as stored,
// which help-service number (if any) the SIM's carrier reaches, the removal
// message's body, the resend guard, and removing the history file.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/record.h"
#include "platform/device/text_messages.h"

namespace carowner {

// Exactly 5 ASCII letters, digits or underscores.
bool isPlateText(std::string_view text);
// Exactly 6 of the same.
bool isChassisText(std::string_view text);
// 17 digits, then a digit, an ASCII letter of either case or an underscore.
bool isIdentityText(std::string_view text);
// ASCII letters upper-cased, everything else as it is.
std::string upperAscii(std::string_view text);
// A plate type's code with two digits: 5 gives "05", 99 "99".
std::string plateTypeCode(int code);

enum class Carrier { FirstNumber, SecondNumber, Unsupported, NoSim };
// From the SIM's codes: none, or a country other than 460 (a foreign SIM),
// decides before the network code.
Carrier carrierOf(const std::optional<platform::device::CarrierInfo>& sim);
// "B", the plate upper-cased, then "B" for a large vehicle or "A" for a small one.
std::string removalBody(std::string_view plate, bool large);

using TimePoint = std::chrono::system_clock::time_point;
// How a history entry's `time` is written: calendar year, 24-hour clock, the device's zone.
inline constexpr const char* kHistoryTimePattern = "yyyy-MM-dd HH:mm:ss";
std::string historyTime(TimePoint t);
// Whether a new request for the plate must wait: an entry of the same plate
// (upper-cased) whose time lies less than 10 minutes before now, and not after.
bool mustWaitBeforeResend(const platform::base::Record& history, std::string_view plate, TimePoint now);

}  // namespace carowner
