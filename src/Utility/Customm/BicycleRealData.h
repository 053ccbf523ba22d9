#pragma once
// The live bicycle counts of the server method Hesha_PublicBicycle_RealData,
// read the one way that the bicycle map, the station card and the home
// favourites strip share: the reply's `cryptograph` is Base64 of DES cipher
// text under the DES key that start-up fetched (stored as DESKEY), and its
// plain text is JSON whose `bicycleList` is the list of station entries.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/record.h"

// The station entries of a reply, or nothing when the reply has no list: no
// `cryptograph`, no key (a missing value), text that is not Base64, a wrong
// key or padding, plain text that is not UTF-8 or not JSON, or an object
// without `bicycleList`. An empty list is a list. Pure: the key is given.
// Entries that are no objects are left out, so every reader gets objects.
std::optional<platform::base::Record> decodeBicycleList(const platform::base::Record& reply, std::string_view desKey);

// The request's `bicyclePosCode`: the stations' `bike_site_code` texts in
// order, joined by ","; stations without a code are left out ("" for none).
std::string bicyclePosCodes(const platform::base::Record& stations);

// A figure of a decoded entry as the readers compare and show it: a text as
// it is, a number as its decimal text, a boolean as "1" or "0". A missing
// value, and one of any other type (an object, an array), is "".
std::string bicycleFigure(const platform::base::Record& entry, std::string_view key);

// A flag of a decoded entry (`isExist`) read as a boolean: true, a non-zero
// number, or a text whose first character after spaces, a sign and leading
// zeros is a digit 1 to 9 or one of Y, y, T, t.
bool bicycleFlag(const platform::base::Record& entry, std::string_view key);

// JSON read leniently about Unicode escapes: an escaped surrogate without its
// partner becomes U+FFFD instead of failing the parse. A discarded value
// (is_discarded()) when the text is no JSON.
platform::base::Record parseJsonLenient(std::string_view text);
