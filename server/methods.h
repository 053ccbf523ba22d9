#pragma once
// The server methods, one group per function; each adds its handlers to the
// router by configuration key.
#include "server/router.h"
#include "server/sample_city.h"
#include "server/store.h"

namespace citysim {

// The key fetches of start-up: one system parameter by name (the DES key) and
// the map-cloud access key with its table ids.
void addSystemMethods(Router& router, Store& store);

// The map-cloud table search over the sample city's points.
void addMapSearch(Router& router, Store& store, const SampleCity& city);

}  // namespace citysim
