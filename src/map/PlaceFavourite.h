#pragma once
// Saving a place as a favourite on the city server, the same way from every
// map that offers it (the car-park card, the bicycle station card, the place
// card of the service and "Around Me" maps). Each map builds the request's
// fields itself (servPosType, servPosName, appId, the point and what else it
// knows); this is where they go and how the answer is told:
//  - a failed request: the network alert (not for a cancellation);
//  - saved: an alert with the given text, or the server's `message` when none is given;
//  - a lapsed login: nothing here, the map shows its own login prompt;
//  - refused: an alert with the server's ERRORS_MSG.
// Main thread only; the reply arrives on the main loop.
#include <functional>
#include <optional>

#include "platform/base/record.h"
#include "platform/net/response.h"
#include "src/Utility/Customm/ScreenServices.h"

namespace placefavourite {

enum class Outcome { Failed, Saved, LoginLapsed, Refused };

using Completion = std::function<void(const platform::base::Record& reply, const platform::net::Error& error)>;

// Posts the favourite to the configured favourite-add method. Hold the
// caller weakly in `done`: it may run after the caller has gone.
void add(const platform::base::Record& fields, Completion done);

// Tells the user what became of the favourite (see above) and says which it was.
Outcome answer(const platform::base::Record& reply, const platform::net::Error& error,
               const std::optional<AlertText>& savedText);

}  // namespace placefavourite
