#pragma once
// The user-center tests' fixture: the stand-in server in-process on a free
// loopback port, and clients that keep their session cookie like the app's
// HTTP client does.
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/crypto/crypto.h"
#include "platform/store/plist.h"
#include "server/account_support.h"
#include "server/citysim.h"
#include "tests/support/test_env.h"

namespace citysim::test {

using platform::base::Record;

// One app: remembers the session cookie that replies set or clear, and the
// token its device was given at a login.
class Client {
 public:
  Client(CitySim& sim, int port) : sim_(&sim), port_(port) {}

  // POST to a server method by its configuration key.
  Record call(const std::string& key, const httplib::Params& params = {}) {
    auto path = sim_->router().pathOf(key);
    EXPECT_TRUE(path) << key;
    return post(path.value_or("/"), params);
  }
  // POST to the dispatch method.
  Record dispatch(const std::string& method, const std::string& service, httplib::Params params = {}) {
    params.emplace("method", method);
    params.emplace("SERVICE_NAME", service);
    return call("HttpSeverName", params);
  }

  Record post(const std::string& path, const httplib::Params& params) {
    httplib::Client http("127.0.0.1", port_);
    if (!from_.empty()) http.set_interface(from_);
    httplib::Headers headers;
    std::string sent = cookie_;
    if (!device_.empty()) sent += (sent.empty() ? "" : "; ") + device_;
    if (!sent.empty()) headers.emplace("Cookie", sent);
    auto result = http.Post(path.c_str(), headers, params);
    if (!result) {
      ADD_FAILURE() << "no reply: " << httplib::to_string(result.error());
      return Record::object();
    }
    status_ = result->status;
    auto [first, last] = result->headers.equal_range("Set-Cookie");
    for (auto it = first; it != last; ++it) {
      const std::string& set = it->second;
      std::string pair = set.substr(0, set.find(';'));
      std::string& kept = pair.starts_with(kDeviceCookie) ? device_ : cookie_;
      kept = set.find("Max-Age=0") != std::string::npos ? std::string() : pair;
    }
    lastBody_ = result->body;
    return Record::parse(result->body, nullptr, false);
  }

  bool loggedIn() const { return !cookie_.empty(); }
  // The token the server gave this app's device at a login ("name=value").
  const std::string& device() const { return device_; }
  const std::string& cookie() const { return cookie_; }
  void setCookie(std::string cookie) { cookie_ = std::move(cookie); }
  // Connects from this loopback address ("127.0.0.2"): another device.
  void setSourceAddress(std::string address) { from_ = std::move(address); }
  int status() const { return status_; }
  const std::string& lastBody() const { return lastBody_; }

  // The account login as the app sends it.
  Record login(const std::string& name, const std::string& password) {
    return call("Hesha_User_Login", {{"loginName", name},
                                     {"password", platform::crypto::md5Hex(password)},
                                     {"platType", "I"},
                                     {"version", "1.0"},
                                     {"deviceId", "d41d8cd98f00b204e9800998ecf8427e"},
                                     {"channelId", ""},
                                     {"clientUserId", ""}});
  }

 private:
  CitySim* sim_;
  int port_;
  std::string cookie_;
  std::string device_;
  std::string from_;
  std::string lastBody_;
  int status_ = 0;
};

inline Record appConfig() {
  auto config = platform::store::readPlist(hesha::test::resourcesDir() / "LocalCfg.plist");
  EXPECT_TRUE(config.has_value());
  return config.value_or(Record::object());
}

// The sample accounts (server/README.md).
inline constexpr const char* kCitizen = "hesha";
inline constexpr const char* kCitizenPassword = "hesha2024";
inline constexpr const char* kWalker = "xiaoming";
inline constexpr const char* kWalkerPassword = "walk_2024";

class UserCenterTest : public hesha::test::MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    config_ = appConfig();
    sim_ = std::make_unique<CitySim>(config_, CitySimOptions{.dataDir = dir_.path()});
    ASSERT_TRUE(sim_->start(0));
  }
  void TearDown() override {
    sim_.reset();
    MainLoopTest::TearDown();
  }

  // The server again on the same data folder, with the account limits a test scales down.
  void restartWith(const AccountLimits& limits) {
    sim_.reset();
    sim_ = std::make_unique<CitySim>(config_, CitySimOptions{.dataDir = dir_.path(), .accountLimits = limits});
    ASSERT_TRUE(sim_->start(0));
  }

  Client client() { return Client(*sim_, sim_->port()); }
  // A client connecting from another loopback address ("127.0.0.2"): another device.
  Client clientFrom(const std::string& address) {
    Client c = client();
    c.setSourceAddress(address);
    return c;
  }
  Client loggedIn(const char* name, const char* password) {
    Client c = client();
    EXPECT_TRUE(platform::base::isTrueFlag(c.login(name, password), "success")) << name;
    return c;
  }

  std::int64_t wallNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(clock().wallNow().time_since_epoch()).count();
  }

  // One number from the store: the first column of the first row.
  std::int64_t scalar(const std::string& sql) {
    auto guard = sim_->store().lock();
    auto query = sim_->store().prepare(sql);
    return query.step() ? query.integer(0) : -1;
  }

  hesha::test::TempDir dir_;
  Record config_;
  std::unique_ptr<CitySim> sim_;
};

inline bool succeeded(const Record& reply) { return platform::base::isTrueFlag(reply, "success"); }

}  // namespace citysim::test
