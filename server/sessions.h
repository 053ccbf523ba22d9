#pragma once
// Sessions of the stand-in server. A login starts a session and the reply sets
// its cookie; later requests carry the cookie, and the router hands the
// session's user to the handler. The user is known only this way: a user id
// that a client sends is never trusted.
//
// Safe from any worker thread (the store serialises).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/router.h"
#include "server/store.h"

namespace citysim {

// Seconds since the epoch, read from the process clock unless a test says otherwise.
using WallSeconds = std::function<std::int64_t()>;

class Sessions {
 public:
  static constexpr std::string_view kCookieName = "HESHASESSION";
  static constexpr std::int64_t kLifetimeSeconds = 30 * 24 * 3600;
  // The most sessions a user keeps at once (phones, reinstalls): a new one
  // past it ends the oldest.
  static constexpr int kMostPerUser = 10;

  Sessions(Store& store, WallSeconds now);

  // Starts a session for the user and sets its cookie on the reply; the
  // user's oldest sessions beyond kMostPerUser end. Returns the session id.
  std::string setSessionFor(std::int64_t userId, Reply& reply);
  // A login: the request's own session (if any) ends and a new one starts, so
  // a session id never changes hands between users.
  std::string renew(const Request& request, std::int64_t userId, Reply& reply);
  // Ends every session of the user (after the password has changed).
  void endAllOf(std::int64_t userId);
  // The user of the live session that the request's cookie names; nothing for
  // no cookie, a malformed one, an unknown one or an expired one.
  std::optional<std::int64_t> currentUser(const Request& request);
  // Ends the request's session (if any) and tells the client to drop the cookie.
  void end(const Request& request, Reply& reply);

 private:
  Store& store_;
  WallSeconds now_;
};

// A new session id: 128 bits from the system's random source, as 32 hex digits.
std::string newSessionId();
// A new validation code: `digits` decimal digits, each equally likely, from
// the system's random source.
std::string newValidationCode(int digits = 6);

}  // namespace citysim
