/*
 * Issues and checks tokens of the form "<expiry>.<hex HMAC-SHA256>", where the MAC covers
 * "platformType|uid|expiry" under a secret. Both functions go through the one signature helper, so
 * a token verifies only when the checker gives the same secret, platform type and uid, and the
 * expiry text matches what the signer wrote.
 */
#include "platform/device/share_token.h"

#include <nettle/hmac.h>
#include <nettle/memops.h>

#include <charconv>

#include "platform/crypto/crypto.h"

namespace platform::device {

namespace {

// The message joins the fields with '|': platform 3, uid "u7" and expiry 1700 give "3|u7|1700",
// and its digest is returned as hex text.
std::string signature(std::string_view secret, int platformType, std::string_view uid, int64_t expiry) {
  std::string message = std::to_string(platformType) + "|" + std::string(uid) + "|" + std::to_string(expiry);
  hmac_sha256_ctx ctx;
  hmac_sha256_set_key(&ctx, secret.size(), reinterpret_cast<const uint8_t*>(secret.data()));
  hmac_sha256_update(&ctx, message.size(), reinterpret_cast<const uint8_t*>(message.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  hmac_sha256_digest(&ctx, sizeof digest, digest);
  return platform::crypto::hexEncode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace

std::string signShareToken(std::string_view secret, int platformType, std::string_view uid, int64_t expiry) {
  if (secret.empty()) return {};
  return std::to_string(expiry) + "." + signature(secret, platformType, uid, expiry);
}

bool verifyShareToken(std::string_view secret, std::string_view token, int platformType, std::string_view uid,
                      int64_t now) {
  if (secret.empty()) return false;
  size_t dot = token.find('.');
  // A token with no dot, or with nothing before the dot, is rejected before any parsing.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view expiryText = token.substr(0, dot), given = token.substr(dot + 1);
  for (char c : expiryText)
    if (c < '0' || c > '9') return false;  // digits only: no sign, no blanks
  int64_t expiry = 0;
  auto [end, ec] = std::from_chars(expiryText.data(), expiryText.data() + expiryText.size(), expiry);
  if (ec != std::errc() || end != expiryText.data() + expiryText.size()) return false;
  // An expiry equal to now has already lapsed: expiry 100 at now 100 fails.
  if (now >= expiry) return false;
  std::string expected = signature(secret, platformType, uid, expiry);
  // Rebuild the text the signer made: a token whose expiry has leading zeros is not one we issued.
  if (std::to_string(expiry) != expiryText || given.size() != expected.size()) return false;
  // Compares the hex digests in constant time; the size check above makes both spans the same
  // length.
  return memeql_sec(expected.data(), given.data(), expected.size()) != 0;
}

}  // namespace platform::device
