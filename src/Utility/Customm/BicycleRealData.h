#pragma once
// The live bicycle counts of the server method Hesha_PublicBicycle_RealData,
// read the one way that the bicycle map, the station card and the home
// favourites strip share: the reply's `cryptograph` is Base64 of DES cipher
// text under the DES key that start-up fetched (stored as DESKEY), and its
// plain text is JSON whose `bicycleList` is the list of station entries.
#include <optional>
#include <string_view>

#include "platform/base/record.h"

// The station entries of a reply, or nothing when the reply has no list: no
// `cryptograph`, no key (a missing value), text that is not Base64, a wrong
// key or padding, plain text that is not UTF-8 or not JSON, or an object
// without `bicycleList`. An empty list is a list. Pure: the key is given.
std::optional<platform::base::Record> decodeBicycleList(const platform::base::Record& reply, std::string_view desKey);

// JSON read leniently about Unicode escapes: an escaped surrogate without its
// partner becomes U+FFFD instead of failing the parse. A discarded value
// (is_discarded()) when the text is no JSON.
platform::base::Record parseJsonLenient(std::string_view text);
