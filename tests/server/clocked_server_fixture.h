#pragma once
// The stand-in server in-process on a clock the test sets, for the methods
// whose answers follow the server's time (traffic, trips, live figures).
#include <atomic>
#include <memory>

#include "tests/server/user_center_fixture.h"

namespace citysim::test {

// Monday 2026-12-14 08:00 city time: a morning peak.
inline constexpr std::int64_t kMondayMorning = 1797206400;

// The request that adds stop `strank` of a line's direction `flag` to the
// favourites, as the real-time line page sends it; `line` is the line's
// details (`busLine` of Hesha_BusLine_DetailsQuery).
inline httplib::Params stopFavourite(const Record& line, const std::string& flag, std::size_t strank) {
  using platform::base::textOf;
  const Record& stop = line["stations"][strank];
  return {{"busLineId", textOf(line, "busLineId")},
          {"busLineName", textOf(line, "busLineName")},
          {"flag", flag},
          {"stationId", textOf(stop, "stationId")},
          {"busStaName", textOf(stop, "stationName")},
          {"originStaName", textOf(line, "startStation")},
          {"teminalStaName", textOf(line, "endStation")},
          {"strank", std::to_string(strank)}};
}

class ClockedServerTest : public hesha::test::MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    config_ = appConfig();
    // The pages the driving and nearby screens open, where the app will configure them.
    for (auto [key, address] : {std::pair{"DriverPeiEbikeAddr", "lookup/ebike.html"},
                                std::pair{"DriverPeiPartsAddr", "lookup/parts.html"},
                                std::pair{"ExpressSiteAddr", "http://127.0.0.1:8787/express/index.html"}})
      if (!config_.contains(key)) config_[key] = address;
    sim_ = std::make_unique<CitySim>(config_,
                                     CitySimOptions{.dataDir = dir_.path(), .now = [this] { return now_.load(); }});
    ASSERT_TRUE(sim_->start(0));
  }
  void TearDown() override {
    sim_.reset();
    MainLoopTest::TearDown();
  }
  Client client() { return Client(*sim_, sim_->port()); }
  Client loggedIn(const char* name, const char* password) {
    Client c = client();
    EXPECT_TRUE(succeeded(c.login(name, password))) << name;
    return c;
  }
  // GET a configured page of the user server; the body as text.
  std::string page(const std::string& key, const httplib::Params& query = {}) {
    httplib::Client http("127.0.0.1", sim_->port());
    auto result = http.Get(sim_->router().pathOf(key).value_or("/"), query, httplib::Headers{});
    return result && result->status == 200 ? result->body : std::string();
  }

  std::atomic<std::int64_t> now_{kMondayMorning};
  hesha::test::TempDir dir_;
  Record config_;
  std::unique_ptr<CitySim> sim_;
};

}  // namespace citysim::test
