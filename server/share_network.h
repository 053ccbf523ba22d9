#pragma once
// The social networks' authorisation endpoint, played by the stand-in
// server: a user signs in there with a network account and its password, and
// gets an access token that the network signs with the issuer secret. The
// city server's social login checks such tokens under the same secret. The
// secret is the server's alone: the app never holds it.
#include <cstdint>
#include <string>

#include "server/router.h"
#include "server/sessions.h"

namespace citysim {

// How long an issued token stays valid.
inline constexpr std::int64_t kShareTokenLifetime = 30 * 24 * 3600;

// The configuration key of the endpoint's address (its path is served).
inline constexpr std::string_view kShareAuthorizeKey = "SHARE_AUTHORIZE_ADDR";

// A form POST of `platType` (the network's type code), `uid` and `password`:
// {"success":true,"access_token":…,"expires_at":…} for an account of that
// network with that password, otherwise {"success":false} with status 401.
Reply authorizeShareLogin(const Request& request, const std::string& issuerSecret, std::int64_t now);

// A fresh random secret (hex), for a server whose configuration gives none.
std::string randomIssuerSecret();

}  // namespace citysim
