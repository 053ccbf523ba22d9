#pragma once
// The map-cloud table search of the point maps (car parks, bicycle stations,
// service points), with the cloud key and table id the app keeps in its
// key-value table.
//
// The key may not be there when a map first searches (its fetch still out,
// or failed), and a stored one may no longer be good: a search waits for a
// fetch that is out, and a search the service refuses (`status` other than
// 1: it does not know the key or the table) fetches the key and the table
// ids again and asks once more. The second answer goes to the caller as it
// is, so a key the server keeps refusing costs one fetch and one more search,
// never a loop. A failed request (no answer) is not asked again: the caller
// says so as before.
//
// Main thread; done runs on the main loop, once.
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/record.h"
#include "src/Network/Account.h"

namespace mapcloud {

// A search's parameters from the key and the table id stored now ("" for one not stored).
using Parameters = std::function<platform::base::Record(const std::string& key, const std::string& tableId)>;

// Searches the table whose id is stored under tableKey (LBS_PARKING_TABLE, ...).
void search(std::string_view tableKey, Parameters parameters, AccountCallback done);

// The service refused the search: it knows neither the key nor the table.
bool refused(const platform::base::Record& reply, const platform::net::Error& error);

}  // namespace mapcloud
