/*
 * Plays the social networks' authorisation endpoint. A form POST is checked against a fixed table
 * of network accounts, and a match gets a token signed under the issuer secret with a fixed
 * lifetime. Each kind of failure gives the same 401 reply, so a caller cannot tell which field was
 * wrong.
 */
#include "server/share_network.h"

#include <nettle/memops.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <random>
#include <string_view>

#include "platform/crypto/crypto.h"
#include "platform/device/share_service.h"
#include "platform/device/share_token.h"

namespace citysim {

namespace {

// A network's type code, with the uid and password that sign in there.
struct NetworkAccount {
  int type;
  std::string_view uid;
  std::string_view password;
};

// The networks' own accounts: the people the device's test accounts stand for.
constexpr NetworkAccount kAccounts[] = {
    {platform::device::kShareSinaWeibo, "5721934608", "wb-xiaowang-2024"},
    {platform::device::kShareSinaWeibo, "6013847725", "wb-hebian-mao"},
    {platform::device::kShareTencentWeibo, "hesha_lao_li", "tw-laoli-88"},
    {platform::device::kShareQQ, "3141592653", "qq-aming-314"},
    {platform::device::kShareWeChatSession, "wx_hesha_0001", "wx-xiaochen-01"},
};

// Type and uid must match exactly. The lengths are compared first, and memeql_sec then compares
// the password bytes without stopping at the first difference.
bool signsIn(int type, std::string_view uid, std::string_view password) {
  for (const auto& account : kAccounts)
    if (account.type == type && account.uid == uid && account.password.size() == password.size() &&
        memeql_sec(account.password.data(), password.data(), password.size()))
      return true;
  return false;
}

}  // namespace

Reply authorizeShareLogin(const Request& request, const std::string& issuerSecret, std::int64_t now) {
  const std::string typeText = request.param("platType");
  int type = 0;
  // platType must parse whole: "3x" leaves end short of the text, and an empty value sets ec.
  // Either fails.
  auto [end, ec] = std::from_chars(typeText.data(), typeText.data() + typeText.size(), type);
  const std::string uid = request.param("uid");
  if (request.httpMethod != "POST" || ec != std::errc() || end != typeText.data() + typeText.size() ||
      issuerSecret.empty() || !signsIn(type, uid, request.param("password")))
    return Reply::failure("invalid_grant", 401);
  // Expiry is now plus 30 days: now 1,000,000 gives 3,592,000.
  const std::int64_t expiry = now + kShareTokenLifetime;
  return Reply::json({{"success", true},
                      {"access_token", platform::device::signShareToken(issuerSecret, type, uid, expiry)},
                      {"expires_at", expiry},
                      {"uid", uid}});
}

// Each of the 32 bytes takes the low 8 bits of one random_device draw. The bytes are hex-encoded
// so the secret is printable.
std::string randomIssuerSecret() {
  std::random_device device;
  std::string bytes(32, '\0');
  for (char& b : bytes) b = static_cast<char>(device() & 0xff);
  return platform::crypto::hexEncode(bytes);
}

}  // namespace citysim
