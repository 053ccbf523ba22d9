#pragma once
// Strict readers of a record that came from outside (a server's reply), for
// the edge where a reply becomes a value type. A value is what its key says or
// the read fails with Malformed; an absent or null value reads as empty ("",
// 0, no point, no elements) unless it is required. Numbers written as text
// count when the whole text is the number; texts may be written as numbers.
// The caller catches Malformed where it turns the reply into its value, so
// that nothing throws across a screen.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/base/record.h"

namespace platform::base::read {

struct Malformed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A point in degrees, as replies write it: {"longitude": …, "latitude": …}.
struct LatLong {
  double latitude = 0;
  double longitude = 0;
};

// The number a whole text writes (spaces around it and a leading "+" allowed),
// or nothing when the text is anything else or the number is not finite.
std::optional<double> numberIn(std::string_view text);
// The whole number a text starts with, as stored values and some reply fields
// are read: leading blanks, a sign, then digits (reading stops past 10^9);
// 0 when the text starts with none.
long long leadingWhole(std::string_view text);

// The value under key, or nothing when absent or null; Malformed when object is no record.
const Record* member(const Record& object, std::string_view key);
std::string text(const Record& object, std::string_view key);
// A finite number.
double number(const Record& object, std::string_view key);
// A number rounded to the nearest whole one.
long whole(const Record& object, std::string_view key);
// A point inside the world (|latitude| <= 90, |longitude| <= 180).
LatLong point(const Record& object, std::string_view key, bool required = false);
// Each element of a list, in order.
void forEach(const Record& object, std::string_view key, bool required,
             const std::function<void(const Record& element)>& each);

}  // namespace platform::base::read
