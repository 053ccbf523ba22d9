#pragma once
// What the bicycle tests share: the map fixture with the user server and the
// map-cloud server either the stand-in city or scripted fakes, the keys the
// screens read from the key-value table, and builders of live replies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/DesEncrypt.h"
#include "tests/src/map/map_test_env.h"

namespace hesha::test {

class BicycleTest : public MapScreenTest {
 protected:
  static constexpr const char* kKey = "Hs7q2Wx9kLm4";

  // The user server and the map server become scripted fakes.
  void useFakeServers() {
    config_["HttpServerUserAddr"] = user_.baseUrl() + "hesha";
    config_["HttpServerMapAddr"] = cloud_.baseUrl();
    reinstallFactory();
    setKeyValue("DESKEY", kKey);
    setKeyValue("LBS_AK", "ak-1");
    setKeyValue("LBS_BICYCLE_TABLE", "table-7");
  }
  std::string userPath(std::optional<std::string> (LocalCfg::*getter)() const) const {
    return "/hesha/" + (factory()->getLocalCfg().get()->*getter)().value_or("");
  }
  std::string livePath() const { return userPath(&LocalCfg::getPublicBicycleRealData); }
  std::string cloudPath() const { return "/" + factory()->getLocalCfg()->getHttpSeverMapName().value_or(""); }
  size_t requestsTo(const FakeHttpServer& server, const std::string& path) const {
    size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path;
    return n;
  }
  // A live reply whose list is this JSON text, encrypted under the test key.
  static std::string liveReply(const std::string& plain, const std::string& success = "true") {
    return R"({"success":)" + success + R"(,"cryptograph":")" + DesEncrypt::encryptWithText(plain, kKey) + "\"}";
  }

  FakeHttpServer user_;
  FakeHttpServer cloud_;
};

}  // namespace hesha::test
