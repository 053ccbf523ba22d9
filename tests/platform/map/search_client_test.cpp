// The geographic search client: answers of the stand-in server's geographic
// service read into values, failures of a scripted server handed to the
// failure callback, and who is told when the delegate changes or goes.
#include "platform/map/search_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/store/plist.h"
#include "server/citysim.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_env.h"

using hesha::test::FakeHttpServer;
using hesha::test::FakeReply;
using platform::base::Record;
using platform::net::Error;
namespace map = platform::map;

namespace {

// Keeps what each callback brought, with a copy of the request it came back with.
struct Recorder : map::SearchDelegate {
  // Counts every callback, success or failure. Tests wait for it to leave zero and reset it, or
  // the whole Recorder, before the next request.
  int calls = 0;
  // The kind of the last request a callback came back with. Empty until the first callback.
  std::optional<map::SearchKind> kind;
  std::string requestKeywords;  // of a POI or bus-line request
  // Set from the location of a reverse-geocode request or the origin of a route request. Other
  // callbacks leave it as it was.
  map::Coordinate requestLocation;
  map::PoiSearchResponse pois;
  map::ReGeocodeResponse regeocode;
  map::BusLineResponse buslines;
  map::RouteResponse route;
  // Only the failure callback sets this, and the success callbacks never clear it. A Recorder
  // reused across requests therefore has to be reset.
  std::optional<Error> error;

  void onPOISearchDone(const map::SearchRequest& request, const map::PoiSearchResponse& response) override {
    seen(request);
    pois = response;
  }
  void onReGeocodeSearchDone(const map::ReGeocodeRequest& request, const map::ReGeocodeResponse& response) override {
    seen(request);
    requestLocation = request.location;
    regeocode = response;
  }
  void onBusLineSearchDone(const map::BusLineRequest& request, const map::BusLineResponse& response) override {
    seen(request);
    buslines = response;
  }
  void onRouteSearchDone(const map::RouteRequest& request, const map::RouteResponse& response) override {
    seen(request);
    requestLocation = request.origin;
    route = response;
  }
  void searchRequestDidFail(const map::SearchRequest& request, const Error& e) override {
    seen(request);
    error = e;
  }
  // Every callback goes through here first. The dynamic_cast picks out the two request types that
  // carry keywords, whatever static type the callback got.
  void seen(const map::SearchRequest& request) {
    ++calls;
    kind = request.kind();
    if (auto* k = dynamic_cast<const map::PoiKeywordsRequest*>(&request)) requestKeywords = k->keywords;
    if (auto* b = dynamic_cast<const map::BusLineRequest*>(&request)) requestKeywords = b->keywords;
  }
};

// Page and offset are not set here, yet the request sent carries page 1 and offset 20, as the
// query test shows.
map::PoiKeywordsRequest keywordSearch(std::string keywords, std::string city = "禾沙市") {
  map::PoiKeywordsRequest r;
  r.keywords = std::move(keywords);
  r.city = std::move(city);
  r.requireExtension = true;
  return r;
}

// Sets only the two ends, so it works for any route request type with origin and destination
// fields.
template <typename R>
R route(map::Coordinate from, map::Coordinate to) {
  R r;
  r.origin = from;
  r.destination = to;
  return r;
}

// ---- the stand-in server's geographic service ----

// 禾沙's places and lines as the sample city has them.
constexpr map::Coordinate kStationParking{30.2460, 120.1800};   // 禾沙火车站停车场
constexpr map::Coordinate kCivicCentre{30.2751, 120.1568};      // 市民中心停车场
constexpr map::Coordinate kZhongshanGarage{30.2705, 120.1602};  // 中山路地下停车库
constexpr map::Coordinate kOnZhongshanRoad{30.2300, 120.1552};  // beside 中山路, which runs north along 120.155° E

class SearchOnStandInServer : public hesha::test::MainLoopTest {
 protected:
  // Starts the local server on port 0 and then reads back the port it got. The address and key
  // come from the config rewritten for that port, so the client talks to this server with the key
  // it accepts.
  void SetUp() override {
    MainLoopTest::SetUp();
    auto shipped = platform::store::readPlist(hesha::test::resourcesDir() / "LocalCfg.plist");
    ASSERT_TRUE(shipped.has_value());
    // Made after the virtual clock: the server's buses run on its morning.
    server_ = std::make_unique<citysim::CitySim>(*shipped, citysim::CitySimOptions{.dataDir = dir_.path()});
    ASSERT_TRUE(server_->start(0));
    Record config = citysim::configForPort(*shipped, server_->port());
    address_ = platform::base::textOf(config, "HttpServerGeoAddr");
    key_ = platform::base::textOf(config, "MapSdk_Formal_Key");
    client_ = std::make_unique<map::SearchClient>(address_, key_);
    // The client gets the shared recorder, and every ask() below reads its fields.
    client_->setDelegate(recorder_);
  }
  void TearDown() override {
    // The client goes first, before the server it talks to stops.
    client_.reset();
    if (server_) server_->stop();
    MainLoopTest::TearDown();
  }
  template <typename R>
  Recorder& ask(const R& request) {
    client_->search(request);
    EXPECT_TRUE(waitFor([&] { return recorder_->calls > 0; }));
    EXPECT_FALSE(recorder_->error) << recorder_->error->message;
    return *recorder_;
  }

  hesha::test::TempDir dir_;
  std::unique_ptr<citysim::CitySim> server_;
  std::string address_, key_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  std::unique_ptr<map::SearchClient> client_;
};

TEST_F(SearchOnStandInServer, KeywordSearchFindsAKnownPlaceWithItsDetails) {
  auto& r = ask(keywordSearch("中山路地下停车库"));
  EXPECT_EQ(r.kind, map::SearchKind::PoiKeywords);
  EXPECT_EQ(r.requestKeywords, "中山路地下停车库");
  ASSERT_FALSE(r.pois.pois.empty());
  const map::Poi& poi = *r.pois.pois.front();
  EXPECT_EQ(poi.name, "中山路地下停车库");
  EXPECT_EQ(poi.address, "禾沙市中山路88号");
  EXPECT_EQ(poi.tel, "0570-87010002");
  EXPECT_EQ(poi.city, "禾沙市");
  EXPECT_NEAR(poi.location.latitude, kZhongshanGarage.latitude, 1e-6);
  EXPECT_NEAR(poi.location.longitude, kZhongshanGarage.longitude, 1e-6);
  // A keyword search has no centre to measure from, and the answer gives distance 0.
  EXPECT_EQ(poi.distance, 0);
  // count may exceed the number returned, since only one page of results comes back.
  EXPECT_GE(r.pois.count, static_cast<long>(r.pois.pois.size()));

  // The place record a screen keeps: its own changed copy, the found one untouched.
  map::Poi mine = poi.withPlace("My location", "禾沙市", kCivicCentre);
  EXPECT_EQ(mine.name, "My location");
  EXPECT_EQ(mine.location, kCivicCentre);
  EXPECT_EQ(mine.uid, poi.uid);
  EXPECT_EQ(poi.name, "中山路地下停车库");
}

TEST_F(SearchOnStandInServer, AroundSearchAnswersNearestFirstWithinTheRadius) {
  map::PoiAroundRequest request;
  request.location = kZhongshanGarage;
  request.keywords = "停车";
  request.radius = 2000;
  // Sort rule 1 asks for nearest first, which the loop below checks.
  request.sortRule = 1;
  auto& r = ask(request);
  EXPECT_EQ(r.kind, map::SearchKind::PoiAround);
  ASSERT_GE(r.pois.pois.size(), 2u);
  EXPECT_EQ(r.pois.pois.front()->name, "中山路地下停车库");
  // Starts below any distance, so the first place always passes the ordering check.
  long last = -1;
  for (const auto& poi : r.pois.pois) {
    EXPECT_GE(poi->distance, last) << poi->name;
    EXPECT_LE(poi->distance, 2000) << poi->name;
    last = poi->distance;
  }
}

TEST_F(SearchOnStandInServer, ReverseGeocodeNamesTheCityAndTheStreet) {
  map::ReGeocodeRequest request;
  request.location = kOnZhongshanRoad;
  auto& r = ask(request);
  EXPECT_EQ(r.requestLocation, kOnZhongshanRoad);
  ASSERT_TRUE(r.regeocode.regeocode);
  const auto& a = r.regeocode.regeocode->addressComponent;
  EXPECT_EQ(a.province, "禾江省");
  EXPECT_EQ(a.city, "禾沙市");
  EXPECT_FALSE(a.district.empty());
  EXPECT_EQ(a.streetNumber.street, "中山路");
  EXPECT_NE(r.regeocode.regeocode->formattedAddress.find("禾江省禾沙市"), std::string::npos);

  // Far out at sea: answered, without a result.
  recorder_->calls = 0;
  request.location = {10.0, 150.0};
  // ask() also expects no failure here, so an empty result at sea is a success with no address,
  // not an error.
  EXPECT_FALSE(ask(request).regeocode.regeocode);
}

TEST_F(SearchOnStandInServer, BusLineSearchGivesBothDirectionsWithStopsAndPolyline) {
  map::BusLineRequest request;
  request.keywords = "12路";
  request.city = "禾沙市";
  auto& r = ask(request);
  EXPECT_EQ(r.requestKeywords, "12路");
  ASSERT_EQ(r.buslines.buslines.size(), 2u);
  for (const auto& line : r.buslines.buslines) {
    EXPECT_EQ(line->ref, "12路");
    // rfind with position 0 only matches at the start, so this is a check that the name begins
    // with the prefix.
    EXPECT_EQ(line->name.rfind("12路(", 0), 0u) << line->name;
    EXPECT_FALSE(line->uid.empty());
    ASSERT_GE(line->busStops.size(), 2u);
    // The line's stop list runs from its named start stop to its named end stop, in that order.
    EXPECT_EQ(line->busStops.front()->name, line->startStop);
    EXPECT_EQ(line->busStops.back()->name, line->endStop);
    EXPECT_GT(line->busStops.front()->location.latitude, 30.0);
    // "lon,lat;…" with six decimals, as the service wrote it.
    EXPECT_TRUE(line->polyline.starts_with("120.")) << line->polyline.substr(0, 30);
    EXPECT_NE(line->polyline.find(';'), std::string::npos);
  }
}

TEST_F(SearchOnStandInServer, TransitRideAfterAWalk) {
  auto request = route<map::TransitRouteRequest>(kStationParking, kCivicCentre);
  request.city = "禾沙市";
  auto& r = ask(request);
  EXPECT_EQ(r.kind, map::SearchKind::TransitRoute);
  EXPECT_EQ(r.requestLocation, kStationParking);
  ASSERT_TRUE(r.route.route);
  ASSERT_FALSE(r.route.route->transits.empty());
  const map::Transit& transit = *r.route.route->transits.front();
  ASSERT_FALSE(transit.segments.empty());
  EXPECT_GT(transit.duration, 0);
  const map::Segment& first = transit.segments.front();
  ASSERT_FALSE(first.buslines.empty());
  const map::BusLine& ridden = *first.buslines.front();
  EXPECT_FALSE(ridden.name.empty());
  ASSERT_TRUE(ridden.departureStop && ridden.arrivalStop);
  EXPECT_NE(ridden.departureStop->name, ridden.arrivalStop->name);
  // viaNum counts the stops passed between boarding and leaving, and must equal the via stops
  // listed.
  EXPECT_EQ(ridden.viaNum, static_cast<int>(ridden.viaBusStops.size()));
  EXPECT_GT(ridden.distance, 0);
  EXPECT_FALSE(ridden.polyline.empty());
  // The walk before the ride is optional, so its steps are only checked when there is one.
  if (first.walking) {
    ASSERT_FALSE(first.walking->steps.empty());
    EXPECT_NE(first.walking->steps.front().instruction.find("步行"), std::string::npos);
  }
}

TEST_F(SearchOnStandInServer, WalkingAndDrivingPathsHaveSteps) {
  auto walking = route<map::WalkingRouteRequest>(kStationParking, kCivicCentre);
  walking.multipath = true;
  auto& w = ask(walking);
  ASSERT_TRUE(w.route.route);
  ASSERT_FALSE(w.route.route->paths.empty());
  size_t walkingPaths = w.route.route->paths.size();
  for (const auto& path : w.route.route->paths) {
    EXPECT_GT(path->distance, 0);
    EXPECT_GT(path->duration, 0);
    ASSERT_FALSE(path->steps.empty());
    EXPECT_NE(path->steps.front().instruction.find("步行"), std::string::npos);
    EXPECT_FALSE(path->steps.front().polyline.empty());
  }
  // Without multipath only the best path comes back.
  recorder_->calls = 0;
  walking.multipath = false;
  ask(walking);
  ASSERT_TRUE(recorder_->route.route);
  // Without multipath exactly one path comes back, however many the multipath request gave.
  EXPECT_EQ(recorder_->route.route->paths.size(), 1u);
  EXPECT_GE(walkingPaths, 1u);

  recorder_->calls = 0;
  auto driving = route<map::DrivingRouteRequest>(kStationParking, kCivicCentre);
  driving.strategy = 2;
  auto& d = ask(driving);
  EXPECT_EQ(d.kind, map::SearchKind::DrivingRoute);
  ASSERT_TRUE(d.route.route);
  ASSERT_FALSE(d.route.route->paths.empty());
  const map::Path& path = *d.route.route->paths.front();
  ASSERT_FALSE(path.steps.empty());
  long sum = 0;
  for (const auto& step : path.steps) sum += step.distance;
  // Each step's distance may be rounded, so the sum may differ from the path's distance by up to
  // one per step.
  EXPECT_NEAR(sum, path.distance, static_cast<double>(path.steps.size()));
  EXPECT_NE(path.steps.front().instruction.find("行驶"), std::string::npos);
  // The last step has no turn to make, so its action is empty.
  EXPECT_EQ(path.steps.back().action, "");
}

TEST_F(SearchOnStandInServer, AWrongKeyIsRefused) {
  // Same address, wrong key, with the fixture's recorder as its delegate.
  map::SearchClient stranger(address_, "not-the-key");
  stranger.setDelegate(recorder_);
  stranger.search(keywordSearch("医院"));
  ASSERT_TRUE(waitFor([&] { return recorder_->calls > 0; }));
  ASSERT_TRUE(recorder_->error);
  EXPECT_EQ(recorder_->error->domain, map::kSearchErrorDomain);
  EXPECT_EQ(recorder_->error->code, map::search_error::kInvalidKey);
  // The failure still carries the request that failed, including its kind and keywords.
  EXPECT_EQ(recorder_->kind, map::SearchKind::PoiKeywords);
  EXPECT_EQ(recorder_->requestKeywords, "医院");
}

// ---- a scripted server ----

class SearchOnScriptedServer : public hesha::test::MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    // Every service path lives under "geo/" on the scripted server's base URL.
    client_ = std::make_unique<map::SearchClient>(server_.baseUrl() + "geo/", "test-key");
    client_->setDelegate(recorder_);
  }
  // Returns once every answer the server has sent has been handled. One
  // worker serves every request to this address in turn: once none is in
  // flight, an answer to a later request is handed over after theirs.
  void settle() {
    // The HTTP client shared for this base URL, whose in-flight count covers requests from every
    // client here.
    auto http = platform::net::HttpClient::shared(server_.baseUrl() + "geo/");
    // First waits until no reply is still held by the server and nothing is in flight.
    ASSERT_TRUE(waitFor([&] { return server_.heldCount() == 0 && http->requestsInFlight() == 0; }));
    auto barrier = std::make_shared<Recorder>();
    map::SearchClient probe(server_.baseUrl() + "geo/", "test-key");
    probe.setDelegate(barrier);
    // The probe's answer may be a success or a failure. Either one arriving marks the point after
    // which no earlier answer is still on its way.
    probe.search(map::ReGeocodeRequest{});
    ASSERT_TRUE(waitFor([&] { return barrier->calls > 0; }));
  }
  FakeHttpServer server_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  std::unique_ptr<map::SearchClient> client_;
};

TEST_F(SearchOnScriptedServer, EachRequestTravelsWithTheKeyInTheServicesForm) {
  server_.on("/geo/poi/keyword", FakeReply::json(R"({"status":1,"count":0,"pois":[]})"));
  server_.on("/geo/poi/around", FakeReply::json(R"({"status":1,"count":0,"pois":[]})"));
  server_.on("/geo/regeocode", FakeReply::json(R"({"status":1,"regeocode":null})"));
  server_.on("/geo/busline", FakeReply::json(R"({"status":1,"count":0,"buslines":[]})"));
  for (const char* kind : {"transit", "walking", "driving"})
    server_.on(std::string("/geo/route/") + kind, FakeReply::json(R"({"status":1,"route":{"paths":[]}})"));

  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // b has a negative longitude, so the checks below show a minus sign and six decimals.
  const map::Coordinate a{30.274456, 120.155123}, b{30.2, -0.5};
  map::PoiAroundRequest around;
  around.location = a;
  around.radius = 500;
  // The space and the & arrive as one value, so the client must escape both in the query.
  around.keywords = "银行 & 邮局";
  map::ReGeocodeRequest regeocode;
  regeocode.location = a;
  map::BusLineRequest line;
  line.keywords = "K7";
  auto transit = route<map::TransitRouteRequest>(a, b);
  transit.city = "禾沙市";
  transit.strategy = 3;
  auto driving = route<map::DrivingRouteRequest>(a, b);
  driving.strategy = 1;
  struct Case {
    std::function<void()> send;
    std::string path;
    Pairs query;
  } cases[] = {
      {[&] { client_->search(keywordSearch("医院")); },
       "/geo/poi/keyword",
       {{"keywords", "医院"}, {"city", "禾沙市"}, {"page", "1"}, {"offset", "20"}, {"key", "test-key"}}},
      {[&] { client_->search(around); },
       "/geo/poi/around",
       {{"location", "120.155123,30.274456"},
        {"radius", "500"},
        {"keywords", "银行 & 邮局"},
        {"page", "1"},
        {"offset", "20"},
        {"key", "test-key"}}},
      {[&] { client_->search(regeocode); },
       "/geo/regeocode",
       {{"location", "120.155123,30.274456"}, {"key", "test-key"}}},
      {[&] { client_->search(line); }, "/geo/busline", {{"keywords", "K7"}, {"key", "test-key"}}},
      {[&] { client_->search(transit); },
       "/geo/route/transit",
       {{"origin", "120.155123,30.274456"},
        {"destination", "-0.500000,30.200000"},
        {"city", "禾沙市"},
        {"strategy", "3"},
        {"key", "test-key"}}},
      {[&] { client_->search(route<map::WalkingRouteRequest>(a, b)); },
       "/geo/route/walking",
       {{"origin", "120.155123,30.274456"}, {"destination", "-0.500000,30.200000"}, {"key", "test-key"}}},
      {[&] { client_->search(driving); },
       "/geo/route/driving",
       {{"origin", "120.155123,30.274456"},
        {"destination", "-0.500000,30.200000"},
        {"strategy", "1"},
        {"key", "test-key"}}},
  };
  for (const auto& c : cases) {
    recorder_->calls = 0;
    c.send();
    ASSERT_TRUE(waitFor([&] { return recorder_->calls > 0; })) << c.path;
    EXPECT_FALSE(recorder_->error) << c.path;
    // Read after the callback, so the request has already reached the server.
    auto sent = server_.lastRequest();
    EXPECT_EQ(sent.method, "GET") << c.path;
    EXPECT_EQ(sent.path, c.path);
    EXPECT_EQ(sent.queryParams, c.query) << c.path;
  }
}

TEST_F(SearchOnScriptedServer, FailuresReachTheFailureCallbackWithTheRequest) {
  struct Case {
    const char* what;
    FakeReply reply;
    std::string domain;
    int code;
  } cases[] = {
      {"dropped connection",
       [] {
         FakeReply r;
         r.drop = true;
         return r;
       }(),
       platform::net::kNetworkErrorDomain, platform::net::error_code::kConnectionLost},
      {"server error", FakeReply::json(R"({"status":1,"count":0,"pois":[]})", 500), platform::net::kNetworkErrorDomain,
       platform::net::error_code::kBadServerResponse},
      {"not JSON", FakeReply::json("{\"status\":1,\"pois\":["), platform::net::kNetworkErrorDomain,
       platform::net::error_code::kCannotParse},
      {"an HTML page", FakeReply::of(200, "text/html", "<html></html>"), platform::net::kNetworkErrorDomain,
       platform::net::error_code::kBadServerResponse},
      {"wrong key", FakeReply::json(R"({"status":0,"info":"INVALID_KEY","message":"invalid key"})"),
       map::kSearchErrorDomain, map::search_error::kInvalidKey},
      {"bad parameter", FakeReply::json(R"({"status":0,"info":"INVALID_PARAMS","message":"keywords are missing"})"),
       map::kSearchErrorDomain, map::search_error::kInvalidParams},
      {"no status", FakeReply::json(R"({"pois":[]})"), map::kSearchErrorDomain, map::search_error::kMalformedAnswer},
      {"empty body", FakeReply::json(""), map::kSearchErrorDomain, map::search_error::kMalformedAnswer},
      {"no list", FakeReply::json(R"({"status":1,"count":3})"), map::kSearchErrorDomain,
       map::search_error::kMalformedAnswer},
      {"list of the wrong kind", FakeReply::json(R"({"status":1,"pois":"three"})"), map::kSearchErrorDomain,
       map::search_error::kMalformedAnswer},
      {"place without a position", FakeReply::json(R"({"status":1,"pois":[{"uid":"a","name":"甲"}]})"),
       map::kSearchErrorDomain, map::search_error::kMalformedAnswer},
      {"position of texts", FakeReply::json(R"({"status":1,"pois":[{"name":"甲","location":{"longitude":"东"}}]})"),
       map::kSearchErrorDomain, map::search_error::kMalformedAnswer},
      {"position off the world",
       FakeReply::json(R"({"status":1,"pois":[{"name":"甲","location":{"longitude":500,"latitude":30}}]})"),
       map::kSearchErrorDomain, map::search_error::kMalformedAnswer},
      {"name that is a list",
       FakeReply::json(R"({"status":1,"pois":[{"name":[1],"location":{"longitude":1,"latitude":2}}]})"),
       map::kSearchErrorDomain, map::search_error::kMalformedAnswer},
  };
  for (const auto& c : cases) {
    server_.on("/geo/poi/keyword", c.reply);
    *recorder_ = Recorder{};
    client_->search(keywordSearch("医院"));
    ASSERT_TRUE(waitFor([&] { return recorder_->calls > 0; })) << c.what;
    // After settle(), a second callback for the same request would already have arrived, so calls
    // == 1 below proves there was none.
    settle();
    EXPECT_EQ(recorder_->calls, 1) << c.what;
    ASSERT_TRUE(recorder_->error) << c.what;
    EXPECT_EQ(recorder_->error->domain, c.domain) << c.what;
    EXPECT_EQ(recorder_->error->code, c.code) << c.what << ": " << recorder_->error->message;
    EXPECT_EQ(recorder_->kind, map::SearchKind::PoiKeywords) << c.what;
    EXPECT_EQ(recorder_->requestKeywords, "医院") << c.what;
  }
}

TEST_F(SearchOnScriptedServer, ATransitWithoutWalksAndAFinalWalkOnlySegmentReadsAsGiven) {
  server_.on("/geo/route/transit", FakeReply::json(R"json({"status":1,"route":{
    "origin":{"longitude":120.1,"latitude":30.1},"destination":{"longitude":120.2,"latitude":30.2},"distance":6500,
    "transits":[{"duration":1840,"walkingDistance":80,"distance":6850,"changes":1,"segments":[
      {"buslines":[
        {"uid":"r1","name":"5路(甲--乙)","type":"普通公交","distance":4000.5,"duration":600,"viaNum":1,
         "departureStop":{"uid":"s1","name":"甲","location":{"longitude":120.1,"latitude":30.1}},
         "arrivalStop":{"uid":"s3","name":"丙","location":{"longitude":120.15,"latitude":30.15}},
         "viaBusStops":[{"uid":"s2","name":"乙","location":{"longitude":120.12,"latitude":30.12}}],
         "polyline":"120.100000,30.100000;120.150000,30.150000"},
        {"uid":"r2","name":"7路(甲--丙)","polyline":""}]},
      {"walking":{"origin":{"longitude":120.15,"latitude":30.15},"destination":{"longitude":120.2,"latitude":30.2},
                  "distance":80,"duration":70,
                  "steps":[{"instruction":"沿无名道路向东步行80米","road":"无名道路","distance":80,"polyline":"120.150000,30.150000;120.200000,30.200000"}]},
       "buslines":[]}]}]}})json"));
  // The request has only its two ends set. The scripted reply does not depend on it.
  client_->search(route<map::TransitRouteRequest>({30.1, 120.1}, {30.2, 120.2}));
  ASSERT_TRUE(waitFor([&] { return recorder_->calls > 0; }));
  ASSERT_FALSE(recorder_->error);
  ASSERT_TRUE(recorder_->route.route);
  const auto& transits = recorder_->route.route->transits;
  ASSERT_EQ(transits.size(), 1u);
  ASSERT_EQ(transits[0]->segments.size(), 2u);
  const map::Segment& ride = transits[0]->segments[0];
  // A segment whose JSON has no walking key reads as having no walk.
  EXPECT_FALSE(ride.walking);
  ASSERT_EQ(ride.buslines.size(), 2u);
  EXPECT_EQ(ride.buslines[0]->name, "5路(甲--乙)");
  EXPECT_DOUBLE_EQ(ride.buslines[0]->distance, 4000.5);
  EXPECT_EQ(ride.buslines[0]->departureStop->name, "甲");
  EXPECT_EQ(ride.buslines[0]->arrivalStop->name, "丙");
  ASSERT_EQ(ride.buslines[0]->viaBusStops.size(), 1u);
  EXPECT_EQ(ride.buslines[0]->viaBusStops[0]->name, "乙");
  EXPECT_EQ(ride.buslines[0]->polyline, "120.100000,30.100000;120.150000,30.150000");
  // The second bus line has no stops in its JSON, so it has no departure stop.
  EXPECT_FALSE(ride.buslines[1]->departureStop);
  const map::Segment& last = transits[0]->segments[1];
  ASSERT_TRUE(last.walking);
  EXPECT_TRUE(last.buslines.empty());
  EXPECT_EQ(last.walking->distance, 80);
  // The JSON gives longitude and latitude by name, and they come out in the coordinate's
  // latitude-first order.
  EXPECT_EQ(last.walking->destination, (map::Coordinate{30.2, 120.2}));
  ASSERT_EQ(last.walking->steps.size(), 1u);
  EXPECT_EQ(last.walking->steps[0].road, "无名道路");
}

// ---- who is told ----

TEST_F(SearchOnScriptedServer, AnswersNeverArriveInsideTheRequestCall) {
  server_.on("/geo/regeocode", FakeReply::json(R"({"status":1,"regeocode":null})"));
  map::ReGeocodeRequest request;
  client_->search(request);
  // Right after search() returns, no callback has run, even though the reply may already be
  // waiting.
  EXPECT_EQ(recorder_->calls, 0);
  ASSERT_TRUE(waitFor([&] { return recorder_->calls > 0; }));

  // A client without an address fails on a later turn too.
  map::SearchClient unconfigured("", "k");
  unconfigured.setDelegate(recorder_);
  *recorder_ = Recorder{};
  unconfigured.search(request);
  EXPECT_EQ(recorder_->calls, 0);
  ASSERT_TRUE(waitFor([&] { return recorder_->calls > 0; }));
  ASSERT_TRUE(recorder_->error);
  EXPECT_EQ(recorder_->error->code, map::search_error::kNotConfigured);
  EXPECT_EQ(recorder_->kind, map::SearchKind::ReGeocode);
}

TEST_F(SearchOnScriptedServer, TheDelegateOfTheMomentOfDeliveryIsTold) {
  FakeReply held = FakeReply::json(R"({"status":1,"count":0,"pois":[]})");
  // The server keeps this reply until releaseAll(), so the test can act while the request is in
  // flight.
  held.hold = true;
  server_.on("/geo/poi/keyword", held);
  auto later = std::make_shared<Recorder>();

  // Changed while the request ran: the new delegate gets the answer.
  client_->search(keywordSearch("医院"));
  // Waits until the request has reached the server, so the delegate changes only after it was
  // sent.
  ASSERT_TRUE(server_.waitForHeld(1));
  client_->setDelegate(later);
  server_.releaseAll();
  // The delegate is looked up when the answer is delivered, not when the request was made.
  ASSERT_TRUE(waitFor([&] { return later->calls > 0; }));
  EXPECT_EQ(recorder_->calls, 0);
  EXPECT_EQ(later->kind, map::SearchKind::PoiKeywords);

  // Gone while the request ran: the answer is dropped.
  std::weak_ptr<Recorder> gone = later;
  client_->search(keywordSearch("医院"));
  ASSERT_TRUE(server_.waitForHeld(1));
  // Drops the test's only strong reference. gone.expired() below shows that the client kept none
  // of its own.
  later.reset();
  server_.releaseAll();
  settle();
  EXPECT_TRUE(gone.expired());

  // Cleared while the request ran: dropped as well.
  client_->setDelegate(recorder_);
  client_->search(keywordSearch("学校"));
  ASSERT_TRUE(server_.waitForHeld(1));
  // Clearing the delegate while the request is held means its answer reaches no one, and
  // delegate() is empty afterwards.
  client_->setDelegate({});
  server_.releaseAll();
  settle();
  EXPECT_EQ(recorder_->calls, 0);
  EXPECT_FALSE(client_->delegate());
}

TEST_F(SearchOnScriptedServer, AClientDestroyedBeforeTheAnswerGetsNothing) {
  FakeReply held = FakeReply::json(R"({"status":1,"count":0,"pois":[]})");
  held.hold = true;
  server_.on("/geo/poi/keyword", held);
  client_->search(keywordSearch("医院"));
  ASSERT_TRUE(server_.waitForHeld(1));
  // The client is destroyed while the server still holds its request.
  client_.reset();
  server_.releaseAll();
  settle();
  // The released answer reaches no delegate once its client is gone.
  EXPECT_EQ(recorder_->calls, 0);
}

}  // namespace

namespace {

// Each kind of request against each bad answer a server can give: the
// failure callback exactly once, never an answer, and nothing more when a
// reply comes in after the time-out.
TEST_F(SearchOnScriptedServer, EveryKindFailsOnceOnEveryBadAnswer) {
  const map::Coordinate a{30.274456, 120.155123}, b{30.2, 120.2};
  map::PoiAroundRequest around;
  around.location = a;
  map::ReGeocodeRequest regeocode;
  regeocode.location = a;
  map::BusLineRequest line;
  line.keywords = "K7";
  struct Kind {
    map::SearchKind kind;
    std::string path;
    std::function<void()> send;
    // Each kind's own answer, with the keys it expects but values of the wrong type. It is used
    // for the "wrong types" fault.
    std::string wrongTypes;  // the answer's keys, with values of the wrong type
  } kinds[] = {
      {map::SearchKind::PoiKeywords, "/geo/poi/keyword", [&] { client_->search(keywordSearch("医院")); },
       R"({"status":1,"count":"many","pois":[{"name":7,"location":{"longitude":"东","latitude":null}}]})"},
      {map::SearchKind::PoiAround, "/geo/poi/around", [&] { client_->search(around); },
       R"({"status":1,"count":3,"pois":{"name":"甲"}})"},
      {map::SearchKind::ReGeocode, "/geo/regeocode", [&] { client_->search(regeocode); },
       R"({"status":1,"regeocode":{"formattedAddress":["甲"],"roads":"中山路"}})"},
      {map::SearchKind::BusLine, "/geo/busline", [&] { client_->search(line); },
       R"({"status":1,"count":1,"buslines":[{"name":"K7","busStops":[{"name":"甲","location":"120,30"}]}]})"},
      {map::SearchKind::TransitRoute, "/geo/route/transit",
       [&] { client_->search(route<map::TransitRouteRequest>(a, b)); },
       R"({"status":1,"route":{"transits":[{"segments":{"walking":null}}]}})"},
      {map::SearchKind::WalkingRoute, "/geo/route/walking",
       [&] { client_->search(route<map::WalkingRouteRequest>(a, b)); },
       R"({"status":1,"route":{"paths":[{"steps":[{"distance":"far"}]}]}})"},
      {map::SearchKind::DrivingRoute, "/geo/route/driving",
       [&] { client_->search(route<map::DrivingRouteRequest>(a, b)); }, R"({"status":1,"route":"fastest"})"},
  };
  FakeReply dropped;
  dropped.drop = true;
  // Held until after the time-out, then released, to show that the late reply is ignored.
  FakeReply slow = FakeReply::json(R"({"status":1})");
  slow.hold = true;
  const std::string net = platform::net::kNetworkErrorDomain, search = map::kSearchErrorDomain;
  struct Fault {
    const char* what;
    std::optional<FakeReply> reply;  // none: the kind's own wrong types
    std::string domain;
    int code;
  } faults[] = {
      {"dropped connection", dropped, net, platform::net::error_code::kConnectionLost},
      {"server error", FakeReply::json(R"({"status":1})", 500), net, platform::net::error_code::kBadServerResponse},
      {"a reply past the time-out", slow, net, platform::net::error_code::kTimedOut},
      {"malformed JSON", FakeReply::json(R"({"status":1,"route":{)"), net, platform::net::error_code::kCannotParse},
      {"a 10 MB body", FakeReply::json(std::string(10 << 20, 'x')), net, platform::net::error_code::kDataTooLarge},
      {"wrong types", std::nullopt, search, map::search_error::kMalformedAnswer},
      {"null status", FakeReply::json(R"({"status":null})"), search, map::search_error::kMalformedAnswer},
      {"an empty object", FakeReply::json("{}"), search, map::search_error::kMalformedAnswer},
  };
  for (const auto& k : kinds) {
    for (const auto& f : faults) {
      const std::string cell = k.path + ", " + f.what;
      // A fault with no reply of its own uses this kind's wrong-types answer.
      server_.on(k.path, f.reply.value_or(FakeReply::json(k.wrongTypes)));
      // Short only for the held reply: a busy machine may take longer than that to send 10 MB.
      client_->setTimeout(f.reply && f.reply->hold ? 0.2 : 0);
      *recorder_ = Recorder{};
      k.send();
      // Waits for the first callback, whether it comes from the fault or from the time-out.
      ASSERT_TRUE(waitFor([&] { return recorder_->calls > 0; })) << cell;
      server_.releaseAll();                       // a held reply now arrives late
      server_.on(k.path, FakeReply::json("{}"));  // and settle()'s own request is not held
      settle();
      // Exactly once: the late reply released above must not add a second callback, success or
      // failure.
      EXPECT_EQ(recorder_->calls, 1) << cell;
      EXPECT_EQ(recorder_->kind, k.kind) << cell;
      ASSERT_TRUE(recorder_->error) << cell << ": no failure reported";
      EXPECT_EQ(recorder_->error->domain, f.domain) << cell;
      EXPECT_EQ(recorder_->error->code, f.code) << cell << ": " << recorder_->error->message;
    }
  }
}

}  // namespace
