#pragma once
// Access tokens of social-network logins. The network's authorisation
// endpoint (played by the stand-in city server) issues them and the city
// server checks them, both under a secret from the server's own
// configuration. The app never holds that secret: it only carries tokens.
//
// A token is "<expiry>.<signature>": expiry in whole seconds since 1970
// (UTC), signature the HMAC-SHA256 under the secret of the text
// "<platform type>|<uid>|<expiry>", as 64 lowercase hex digits. Stateless
// and thread-safe. Tokens are secrets: never log them.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::device {

// Empty when the secret is empty (there is no issuer without one).
std::string signShareToken(std::string_view secret, int platformType, std::string_view uid, int64_t expiry);

// True when the token was signed with this secret for this platform and uid
// and its expiry is still ahead of now (seconds since 1970).
bool verifyShareToken(std::string_view secret, std::string_view token, int platformType, std::string_view uid,
                      int64_t now);

}  // namespace platform::device
