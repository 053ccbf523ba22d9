// The offline-map service: against the stand-in city server for the real
// catalogue and packages, and against a scripted server for pauses, restarts
// and faults.
#include "platform/map/offline_map.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/base/background_queue.h"
#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/base/run_loop.h"
#include "platform/crypto/crypto.h"
#include "platform/map/package_tile_source.h"
#include "platform/map/packages.h"
#include "platform/net/file_download.h"
#include "platform/store/plist.h"
#include "platform/store/sandbox.h"
#include "server/citysim.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using platform::map::OfflineDownloadInfo;
using platform::map::OfflineDownloadStatus;
using platform::map::OfflineItemStatus;
using platform::map::OfflineMapService;
using platform::map::OfflinePackageRef;
using S = OfflineDownloadStatus;
using hesha::test::FakeHttpServer;
using hesha::test::FakeReply;

// Reads the whole file as raw bytes into a string. A file that cannot be opened gives an empty
// string, because the stream's iterator then starts at its end.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The reports of one download, from whichever thread they come.
class Reports {
 public:
  // The returned callback keeps a raw pointer to this object, so the Reports must outlive every
  // download it is handed to. Each report is stored under the lock, because the service may call
  // it from a worker thread while the test reads on the main loop.
  OfflineMapService::Report receiver() {
    return [this](OfflineDownloadStatus status, const OfflineDownloadInfo& info) {
      {
        std::lock_guard lock(mutex_);
        all_.emplace_back(status, info);
      }
      platform::base::postMain([] {});  // wakes a test waiting on the main loop
    };
  }
  // The statuses in order, a run of progress reports as one.
  std::vector<S> statuses() const {
    std::lock_guard lock(mutex_);
    std::vector<S> out;
    // Only consecutive Progress entries merge. For example Waiting, Started, Progress, Progress,
    // Progress, Installing gives Waiting, Started, Progress, Installing. Progress entries that are
    // separated by another status stay apart.
    for (const auto& [s, _] : all_)
      if (out.empty() || s != S::Progress || out.back() != S::Progress) out.push_back(s);
    return out;
  }
  // The infos of the Progress reports alone, in arrival order. Tests use these to check that
  // percent never falls and that the last one reaches 100.
  std::vector<OfflineDownloadInfo> progress() const {
    std::lock_guard lock(mutex_);
    std::vector<OfflineDownloadInfo> out;
    for (const auto& [s, info] : all_)
      if (s == S::Progress) out.push_back(info);
    return out;
  }
  // A last report has come: done and map data changed, paused, cancelled or an error.
  bool ended() const {
    std::lock_guard lock(mutex_);
    // Done is counted as not final because a successful download reports MapDataChanged right
    // after it. An empty list is not ended, so a download that has reported nothing yet keeps the
    // wait going.
    return !all_.empty() && all_.back().first != S::Waiting && all_.back().first != S::Started &&
           all_.back().first != S::Progress && all_.back().first != S::Installing && all_.back().first != S::Done;
  }

 private:
  // This is mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  // Each report paired with its info, in the order the lock let them in.
  std::vector<std::pair<S, OfflineDownloadInfo>> all_;
};

// Base fixture. Each test gets its own sandbox root, no bundled package, and a count of
// map-data-changed notifications.
class OfflineMapTest : public hesha::test::MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    platform::store::Sandbox::setRoot(sandbox_.path());
    platform::map::setBundledPackagePath({});
    // The observer captures this fixture and counts every notification. Tests compare
    // mapDataChanges_ with the number of installs and removals they expect.
    platform::base::NotificationCenter::defaultCenter().addObserver(platform::map::kMapDataChangedNotification,
                                                                    [this](const auto&) { ++mapDataChanges_; });
  }
  void TearDown() override {
    // The service is destroyed first, while the sandbox root and the bundled path it may use are
    // still set. Only then are they cleared.
    service_.reset();
    platform::map::setBundledPackagePath({});
    platform::store::Sandbox::setRoot({});
    MainLoopTest::TearDown();
  }

  // A new service on the sandbox, as at the start of the app; true once its catalogue is read.
  bool restart(const std::string& base, const std::string& key) {
    // The old service is dropped before the new one is made, so the new one starts from the state
    // the old one left on disk, as a fresh launch would.
    service_.reset();
    service_ = std::make_shared<OfflineMapService>(base, key);
    // An empty optional means the catalogue has not answered yet, which is distinct from a failed
    // read (false).
    std::optional<bool> read;
    service_->reloadCatalogue([&](bool ok) { read = ok; });
    // This is false when the wait runs out or when the catalogue read failed.
    return waitFor([&] { return read.has_value(); }) && *read;
  }
  bool finish(const Reports& reports) {
    // Waits on the main loop until the last report is one that ends the download. The receiver's
    // postMain wakes this wait.
    return waitFor([&] { return reports.ended(); });
  }

  OfflinePackageRef find(const std::string& code) {
    // This is a linear walk over the current listing's provinces and their cities. When no city
    // has the code, the loop falls through to the nullptr below.
    for (const auto& province : service_->provinces())
      for (const auto& city : province.cities)
        if (city->code() == code) return city;
    return nullptr;
  }
  static fs::path maps() { return platform::map::installedPackagesFolder(); }
  // Every file the service left in the maps folder, but its state.
  static std::vector<std::string> filesInMaps() {
    std::vector<std::string> out;
    // Without an error_code, directory_iterator throws if the maps folder does not exist. Callers
    // therefore use this only after the service has made the folder.
    for (const auto& entry : fs::directory_iterator(maps()))
      if (entry.path().filename() != "offline-state.json") out.push_back(entry.path().filename().string());
    // The names are sorted so that the comparisons do not depend on directory order.
    std::sort(out.begin(), out.end());
    return out;
  }

  hesha::test::TempDir sandbox_;
  std::shared_ptr<OfflineMapService> service_;
  int mapDataChanges_ = 0;
};

// How many times a file is opened while this watch lasts.
class OpenCount {
 public:
  // The queue is non-blocking, so count() stops reading once no events are queued instead of
  // waiting. Only IN_OPEN events on this one file are watched.
  explicit OpenCount(const fs::path& file) : fd_(inotify_init1(IN_NONBLOCK)) {
    inotify_add_watch(fd_, file.c_str(), IN_OPEN);
  }
  ~OpenCount() { ::close(fd_); }
  int count() {
    // The buffer is aligned for inotify_event, so each position in it can be cast to an event
    // header.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
        ++opens_;
    // The count accumulates across calls, since events already read are gone from the queue.
    return opens_;
  }

 private:
  int fd_;
  int opens_ = 0;
};

// The picker asks at every address whether the city there is drawn: the map
// has read the packages off the main loop, and the question opens none of
// them, until one is replaced.
TEST_F(OfflineMapTest, WhetherACityIsDrawnReadsEachPackageOnceOffTheMainLoop) {
  // The test works on a copy inside the sandbox. It can then rename a new file over the copy
  // without touching the generated package.
  const fs::path bundled = sandbox_.path() / "hesha.citypack";
  fs::copy_file(hesha::test::generatedDir() / "maps" / "hesha.citypack", bundled);
  platform::map::setBundledPackagePath(bundled);
  platform::map::PackageTileSource source;
  const auto middle = platform::map::mapPointForCoordinate({30.27, 120.16});
  // The world's map-point width divided by 2^15 (32768) tiles per side gives one zoom-15 tile's
  // width. Dividing the centre's x and y by this width gives the tile's column and row.
  const double side = platform::map::kWorldMapPoints / (1 << 15);
  // Drawing a tile on the background queue makes the source read the bundled package off the main
  // loop. Draining the queue waits for that draw to finish.
  platform::base::dispatchBackground([&] { source.drawTile({int(middle.x / side), int(middle.y / side), 15}, 1); });
  platform::base::drainBackground();

  {
    // The watch starts only after the draw, so any open it counts comes from the drawsCity
    // questions alone.
    OpenCount opens(bundled);
    for (int address = 0; address < 3; ++address) {
      EXPECT_TRUE(platform::map::drawsCity("禾沙市"));
      EXPECT_FALSE(platform::map::drawsCity("沙洲市"));
    }
    // Six questions and no opens: the answers come from what the draw already read.
    EXPECT_EQ(opens.count(), 0);
  }

  // Replaced as a package is, by a new file renamed over it: read again.
  const fs::path renamed = sandbox_.path() / "renamed.citypack";
  fs::copy_file(bundled, renamed);
  sqlite3* db = nullptr;
  // The name in the copy's metadata table is changed, so the renamed file answers for a different
  // city.
  ASSERT_EQ(sqlite3_open(renamed.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "UPDATE metadata SET value = '青禾市' WHERE key = 'name'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // The rename swaps a new file in under the same path.
  fs::rename(renamed, bundled);
  // The new name is answered and the old one is not, so the replaced file was read again.
  EXPECT_TRUE(platform::map::drawsCity("青禾市"));
  EXPECT_FALSE(platform::map::drawsCity("禾沙市"));
}

// ---- the stand-in city server ----------------------------------------------

class OfflineCitySimTest : public OfflineMapTest {
 protected:
  // The simulator is started on port 0 and its real port is read back. configForPort then gives
  // the base address and key the app would use against it.
  void SetUp() override {
    OfflineMapTest::SetUp();
    config_ = *platform::store::readPlist(hesha::test::resourcesDir() / "LocalCfg.plist");
    sim_ = std::make_unique<citysim::CitySim>(config_, citysim::CitySimOptions{.dataDir = state_.path()});
    ASSERT_TRUE(sim_->start(0));
    const auto app = citysim::configForPort(config_, sim_->port());
    base_ = app["HttpServerGeoAddr"];
    key_ = app["MapSdk_Formal_Key"];
    bundled_ = hesha::test::generatedDir() / "maps" / "hesha.citypack";
    // The bundled package is set before the first catalogue read, so the listing counts it as
    // installed version 1.
    platform::map::setBundledPackagePath(bundled_);
    ASSERT_TRUE(restart(base_, key_));
  }
  void TearDown() override {
    // The base teardown destroys the service before the simulator stops.
    OfflineMapTest::TearDown();
    sim_->stop();
  }
  static fs::path offered(const std::string& code) {
    // This is the package file the simulator serves for a city, used as the expected bytes.
    return hesha::test::generatedDir() / "citysim-maps" / (code + ".citypack");
  }

  hesha::test::TempDir state_;
  platform::base::Record config_;
  std::unique_ptr<citysim::CitySim> sim_;
  std::string base_, key_;
  fs::path bundled_;
};

TEST_F(OfflineCitySimTest, ListsTheCatalogueWithTheBundledCityAsVersionOne) {
  auto provinces = service_->provinces();
  std::map<std::string, std::vector<std::string>> names;
  for (const auto& p : provinces)
    for (const auto& c : p.cities) names[p.name].push_back(c->name());
  // Only this province is sorted, because it has two cities whose listing order the test does not
  // fix. The other province has one city.
  std::sort(names["禾江省"].begin(), names["禾江省"].end());
  EXPECT_EQ(names["禾江省"], (std::vector<std::string>{"沙洲市", "禾沙市"}));
  EXPECT_EQ(names["青川省"], (std::vector<std::string>{"青禾市"}));

  auto hesha = find("hesha");
  ASSERT_TRUE(hesha);
  // The bundled file is version 1 and the simulator offers version 2, so the bundled city is
  // listed as UpdateAvailable rather than Installed.
  EXPECT_EQ(hesha->itemStatus(), OfflineItemStatus::UpdateAvailable);
  EXPECT_EQ(hesha->installedVersion(), 1);
  EXPECT_EQ(hesha->version(), 2);
  // The listed size must equal the offered file's byte count.
  EXPECT_EQ(hesha->size(), static_cast<std::int64_t>(fs::file_size(offered("hesha"))));
  EXPECT_EQ(find("qinghe")->itemStatus(), OfflineItemStatus::NotDownloaded);
  EXPECT_EQ(find("qinghe")->downloadedSize(), 0);
}

TEST_F(OfflineCitySimTest, DownloadReportsInOrderAndInstallsTheCheckedFile) {
  auto shazhou = find("shazhou");
  ASSERT_TRUE(shazhou);
  Reports reports;
  ASSERT_TRUE(service_->download(shazhou, reports.receiver()));
  ASSERT_TRUE(finish(reports));
  // Runs of progress are merged, so this sequence holds however many progress reports the transfer
  // sends.
  EXPECT_EQ(reports.statuses(),
            (std::vector<S>{S::Waiting, S::Started, S::Progress, S::Installing, S::Done, S::MapDataChanged}));
  auto progress = reports.progress();
  ASSERT_FALSE(progress.empty());
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].percent, progress[i - 1].percent);
  EXPECT_EQ(progress.back().percent, 100);
  // The last progress report's expected byte count equals the catalogue's size for the city.
  EXPECT_EQ(progress.back().expected, shazhou->size());

  EXPECT_EQ(readFile(maps() / "shazhou.citypack"), readFile(offered("shazhou")));
  EXPECT_EQ(filesInMaps(), std::vector<std::string>{"shazhou.citypack"}) << "no partial or unchecked file left";
  EXPECT_EQ(shazhou->itemStatus(), OfflineItemStatus::Installed);
  EXPECT_EQ(shazhou->downloadedSize(), shazhou->size());
  EXPECT_EQ(mapDataChanges_, 1);
  auto drawn = platform::map::packagesToDraw();
  // The installed file is now among the files the map draws.
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), maps() / "shazhou.citypack"), drawn.end());
  EXPECT_FALSE(service_->download(shazhou, reports.receiver())) << "installed and current";
}

TEST_F(OfflineCitySimTest, UpdatingAndDeletingTheBundledCity) {
  Reports reports;
  ASSERT_TRUE(service_->download(find("hesha"), reports.receiver()));
  ASSERT_TRUE(finish(reports));
  ASSERT_EQ(reports.statuses().back(), S::MapDataChanged);
  auto hesha = find("hesha");
  EXPECT_EQ(hesha->itemStatus(), OfflineItemStatus::Installed);
  EXPECT_EQ(hesha->installedVersion(), 2);
  // After the update, only the installed file is drawn; the bundled one is not.
  EXPECT_EQ(platform::map::packagesToDraw(), std::vector<fs::path>{maps() / "hesha.citypack"})
      << "the update replaces the bundled file";

  // Deleted: listed as not downloaded, also after a restart, while the map draws the bundled file.
  service_->remove(hesha);
  // Removing the city counts as a second map-data change, after the install. It also makes the map
  // fall back to the bundled file.
  EXPECT_EQ(hesha->itemStatus(), OfflineItemStatus::NotDownloaded);
  EXPECT_EQ(mapDataChanges_, 2);
  EXPECT_EQ(platform::map::packagesToDraw(), std::vector<fs::path>{bundled_});
  // The removal is kept on disk: after a restart, the city is still not downloaded and has no
  // installed version.
  ASSERT_TRUE(restart(base_, key_));
  EXPECT_EQ(find("hesha")->itemStatus(), OfflineItemStatus::NotDownloaded);
  EXPECT_EQ(find("hesha")->installedVersion(), 0);
  EXPECT_EQ(platform::map::packagesToDraw(), std::vector<fs::path>{bundled_});
}

std::string gLogged;
// This log sink appends each line with a newline, so the test can search everything logged during
// one download.
void keepLog(platform::base::LogLevel, std::string_view line) { gLogged.append(line).push_back('\n'); }

// A partial download resumes with a Range; a package the server has since
// withdrawn is refused whole, and the partial file stays for a later try
// while the refusal's reason, not a bare status, is what the download says.
TEST_F(OfflineCitySimTest, APartialDownloadResumesAndAWithdrawnOneKeepsItsBytes) {
  const std::string shazhou = readFile(offered("shazhou")), qinghe = readFile(offered("qinghe"));
  auto partial = [](const std::string& code) {
    // The partial file's path is derived by FileDownload from "<code>.incoming" in the maps
    // folder. Writing to it plays the part of an interrupted transfer.
    return platform::net::FileDownload::partialPath(maps() / (code + ".incoming"));
  };
  // Half of the real package is put in place. The download that follows must fetch only the rest
  // and still match the whole file.
  std::ofstream(partial("shazhou"), std::ios::binary) << shazhou.substr(0, shazhou.size() / 2);
  Reports resumed;
  ASSERT_TRUE(service_->download(find("shazhou"), resumed.receiver()));
  ASSERT_TRUE(finish(resumed));
  EXPECT_EQ(resumed.statuses().back(), S::MapDataChanged);
  EXPECT_EQ(readFile(maps() / "shazhou.citypack"), shazhou);

  // The same port, now without 青禾市's package.
  const int port = sim_->port();
  // The same port is reused because the service's base address holds it. The new simulator serves
  // from a folder without qinghe's package.
  sim_.reset();
  hesha::test::TempDir withdrawn;
  for (const char* code : {"hesha", "shazhou"})
    fs::copy_file(offered(code), withdrawn.path() / (std::string(code) + ".citypack"));
  sim_ = std::make_unique<citysim::CitySim>(
      config_, citysim::CitySimOptions{.dataDir = state_.path(), .mapsDir = withdrawn.path()});
  ASSERT_TRUE(sim_->start(port));

  const std::string half = qinghe.substr(0, qinghe.size() / 2);
  std::ofstream(partial("qinghe"), std::ios::binary) << half;
  gLogged.clear();
  platform::base::setLogSink(keepLog);
  Reports refused;
  ASSERT_TRUE(service_->download(find("qinghe"), refused.receiver()));
  ASSERT_TRUE(finish(refused));
  platform::base::setLogSink(nullptr);
  // There is no Progress: the refusal arrives before any bytes.
  EXPECT_EQ(refused.statuses(), (std::vector<S>{S::Waiting, S::Started, S::ServerError}));
  // The refused download leaves the half-written partial file byte for byte as it was.
  EXPECT_EQ(readFile(partial("qinghe")), half);
  EXPECT_EQ(find("qinghe")->itemStatus(), OfflineItemStatus::Partial);
  EXPECT_EQ(find("qinghe")->downloadedSize(), static_cast<std::int64_t>(half.size()));
  EXPECT_NE(gLogged.find("没有该城市的离线地图"), std::string::npos) << gLogged;
  EXPECT_EQ(gLogged.find("status 4"), std::string::npos) << gLogged;
}

// ---- a scripted server ------------------------------------------------------

std::string packageBytes(size_t size, char seed) {
  std::string out;
  // Each byte is the seed plus (i*131)%97, since * and % bind left to right. For example, i = 1
  // gives 131 % 97 = 34, so seed + 34. The result is deterministic, and different seeds give
  // different bodies.
  for (size_t i = 0; i < size; ++i) out += static_cast<char>(seed + i * 131 % 97);
  return out;
}

class OfflineFakeServerTest : public OfflineMapTest {
 protected:
  struct City {
    std::string code, body;
  };
  // Each city's package at /geo/offline/<code>; a catalogue entry that would
  // name a file outside the maps folder goes with them.
  void offer(const std::vector<City>& cities) {
    // Each entry carries the body's size and SHA-256, which the service can check a download
    // against. Its url is relative, so it resolves against the base address that restart() passes.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& c : cities) {
      list.push_back({{"code", c.code},
                      {"name", c.code + "市"},
                      {"province", "测试省"},
                      {"version", 1},
                      {"size", c.body.size()},
                      {"sha256", platform::crypto::sha256Hex(c.body)},
                      {"url", "offline/" + c.code}});
    }
    // The entry with the code "../evil" is added to every catalogue. Tests expect find() to return
    // nullptr for it under either spelling.
    list.push_back({{"code", "../evil"},
                    {"name", "坏市"},
                    {"version", 1},
                    {"size", 3},
                    {"sha256", platform::crypto::sha256Hex("bad")},
                    {"url", "offline/evil"}});
    // Status 1 and a single province wrap the list, in the shape the service accepts as a good
    // answer.
    nlohmann::json catalogue = {{"status", 1}, {"provinces", {{{"name", "测试省"}, {"cities", list}}}}};
    server_.on("/geo/offline/catalogue", FakeReply::json(catalogue.dump()));
  }
  void serve(const std::string& code, FakeReply reply) { server_.on("/geo/offline/" + code, std::move(reply)); }
  static FakeReply bytes(std::string body) { return FakeReply::of(200, "application/octet-stream", std::move(body)); }
  // The base is the server's address plus "geo/", so the catalogue and packages are asked for
  // under /geo/offline/. The key is "test-key", which the first test checks in the query.
  bool restart() { return OfflineMapTest::restart(server_.baseUrl() + "geo/", "test-key"); }

  FakeHttpServer server_;
};

TEST_F(OfflineFakeServerTest, PausedDownloadResumesWithARangeAfterARestart) {
  const std::string body = packageBytes(256 * 1024, 'a');
  offer({{"ceshi", body}});
  FakeReply slow = bytes(body);
  // Sixteen pieces with 50 ms between them leave time to pause after the first progress report and
  // before the body completes.
  slow.pieces = 16;
  slow.pauseSeconds = 0.05;
  serve("ceshi", slow);
  ASSERT_TRUE(restart());
  EXPECT_EQ(find("evil"), nullptr);
  EXPECT_EQ(find("../evil"), nullptr);

  Reports first;
  ASSERT_TRUE(service_->download(find("ceshi"), first.receiver()));
  // The pause is issued only after progress has been reported, so some bytes are on disk when it
  // takes effect.
  ASSERT_TRUE(waitFor([&] { return !first.progress().empty(); }));
  service_->pause(find("ceshi"));
  ASSERT_TRUE(finish(first));
  EXPECT_EQ(first.statuses(), (std::vector<S>{S::Waiting, S::Started, S::Progress, S::Paused}));
  EXPECT_EQ(find("ceshi")->itemStatus(), OfflineItemStatus::Partial);
  // The key travels as the "key" query value.
  EXPECT_EQ(server_.lastRequest().queryValue("key"), "test-key");

  // The next run lists it as partly downloaded, before the catalogue answers too.
  service_.reset();
  // No catalogue is read here. package() has to answer from the state the previous service saved,
  // including the name.
  service_ = std::make_shared<OfflineMapService>(server_.baseUrl() + "geo/", "test-key");
  auto listed = service_->package("ceshi");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->itemStatus(), OfflineItemStatus::Partial);
  EXPECT_GT(listed->downloadedSize(), 0);
  EXPECT_EQ(listed->name(), "ceshi市");

  // The second reply is whole and unpaused. What the test checks is the Range header the service
  // sends.
  serve("ceshi", bytes(body));
  ASSERT_TRUE(restart());
  Reports second;
  ASSERT_TRUE(service_->download(find("ceshi"), second.receiver()));
  ASSERT_TRUE(finish(second));
  EXPECT_EQ(second.statuses().back(), S::MapDataChanged);
  const std::string range = server_.lastRequest().header("Range");
  ASSERT_EQ(range.rfind("bytes=", 0), 0u) << range;
  // stol reads the start offset after "bytes=" and stops at the '-'.
  const long from = std::stol(range.substr(6));
  EXPECT_GT(from, 0);
  EXPECT_LT(from, static_cast<long>(body.size())) << "only the rest is sent";
  EXPECT_EQ(readFile(maps() / "ceshi.citypack"), body);
  EXPECT_EQ(find("ceshi")->itemStatus(), OfflineItemStatus::Installed);
}

TEST_F(OfflineFakeServerTest, AWholePartialFileIsCheckedAndInstalledWithoutAskingAgain) {
  // The process ended after the last byte arrived and before the file was checked.
  const std::string body = packageBytes(5000, 'w');
  offer({{"ceshi", body}});
  FakeReply held = bytes(body);
  // A held reply keeps the request open until releaseAll. waitForHeld(1) confirms that the request
  // has reached the server before the pause.
  held.hold = true;
  serve("ceshi", held);
  ASSERT_TRUE(restart());
  Reports first;
  ASSERT_TRUE(service_->download(find("ceshi"), first.receiver()));
  ASSERT_TRUE(server_.waitForHeld(1));
  service_->pause(find("ceshi"));
  ASSERT_TRUE(finish(first));
  server_.releaseAll();
  // The complete body is written as the partial file. This gives the state in which every byte
  // arrived but nothing was checked yet.
  std::ofstream(platform::net::FileDownload::partialPath(maps() / "ceshi.incoming"), std::ios::binary) << body;

  ASSERT_TRUE(restart());
  EXPECT_EQ(find("ceshi")->downloadedSize(), static_cast<std::int64_t>(body.size()));
  const size_t asked = server_.requestCount();
  Reports second;
  ASSERT_TRUE(service_->download(find("ceshi"), second.receiver()));
  ASSERT_TRUE(finish(second));
  // There is no Progress: the file is already whole, so it goes straight to checking and
  // installing.
  EXPECT_EQ(second.statuses(), (std::vector<S>{S::Waiting, S::Started, S::Installing, S::Done, S::MapDataChanged}));
  EXPECT_EQ(server_.requestCount(), asked);
  EXPECT_EQ(readFile(maps() / "ceshi.citypack"), body);
}

TEST_F(OfflineFakeServerTest, FaultsInstallNothing) {
  const std::string body = packageBytes(40000, 'k');
  std::string damaged = body;
  // One flipped bit at offset 20000 keeps the size right but changes the SHA-256, so only the
  // check can catch it.
  damaged[20000] ^= 1;
  FakeReply dropped = bytes(body);
  dropped.drop = true;
  struct Case {
    const char* name;
    FakeReply reply;
    std::vector<S> statuses;
    OfflineItemStatus after;
  } cases[] = {
      {"wrong bytes",
       bytes(damaged),
       {S::Waiting, S::Started, S::Progress, S::Installing, S::ChecksumError},
       OfflineItemStatus::NotDownloaded},
      {"server error",
       FakeReply::of(500, "text/html", "<html>down</html>"),
       {S::Waiting, S::Started, S::ServerError},
       OfflineItemStatus::NotDownloaded},
      {"dropped connection", dropped, {S::Waiting, S::Started, S::NetworkError}, OfflineItemStatus::NotDownloaded},
  };
  offer({{"ceshi", body}});
  ASSERT_TRUE(restart());
  // Every case reuses the same service and city. Each case must therefore also leave the city
  // NotDownloaded and the folder empty for the next one.
  for (auto& c : cases) {
    serve("ceshi", c.reply);
    Reports reports;
    ASSERT_TRUE(service_->download(find("ceshi"), reports.receiver())) << c.name;
    ASSERT_TRUE(finish(reports)) << c.name;
    EXPECT_EQ(reports.statuses(), c.statuses) << c.name;
    EXPECT_EQ(find("ceshi")->itemStatus(), c.after) << c.name;
    EXPECT_TRUE(filesInMaps().empty()) << c.name << ": nothing installed, no partial file kept";
  }
  // No case counts as a map-data change.
  EXPECT_EQ(mapDataChanges_, 0);
}

// The reports of a download without its progress, which a failing transfer may or may not get to send.
std::vector<S> withoutProgress(const Reports& reports) {
  std::vector<S> out = reports.statuses();
  // Every Progress is removed, whether merged or not, so the comparison holds whether or not the
  // failing transfer got to report any.
  std::erase(out, S::Progress);
  return out;
}

TEST_F(OfflineFakeServerTest, SlowAndOversizedPackagesEndOnceAndLeaveNothing) {
  const std::string body = packageBytes(40000, 'm');
  FakeReply held = bytes(body);
  held.hold = true;
  FakeReply endless = bytes("m");
  endless.endless = true;
  struct Case {
    const char* name;
    FakeReply reply;
    // 0.3 s is short enough for the held reply to end the first case by time-out.
    double timeout;  // seconds without a byte
    S last;
  } cases[] = {
      {"a reply past the time-out", held, 0.3, S::NetworkError},
      // Stopped at the catalogue's size, long before 10 MB reach the disk;
      // the time-out is long so that a slow machine's pauses do not end it first.
      {"a 10 MB body", bytes(packageBytes(10 << 20, 'm')), 60, S::ServerError},
      {"a body without end", endless, 60, S::ServerError},
  };
  offer({{"ceshi", body}});
  ASSERT_TRUE(restart());
  for (auto& c : cases) {
    // The time-out is set per case and stays in force for the following downloads.
    service_->setTimeout(c.timeout);
    serve("ceshi", c.reply);
    Reports reports;
    ASSERT_TRUE(service_->download(find("ceshi"), reports.receiver())) << c.name;
    ASSERT_TRUE(finish(reports)) << c.name;
    // Held replies are released and the main loop is run until idle, so any late second report
    // would arrive. The exact status comparison below would then fail.
    server_.releaseAll();
    platform::base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(withoutProgress(reports), (std::vector<S>{S::Waiting, S::Started, c.last})) << c.name;
    EXPECT_EQ(find("ceshi")->itemStatus(), OfflineItemStatus::NotDownloaded) << c.name;
    EXPECT_TRUE(filesInMaps().empty()) << c.name << ": nothing installed, no partial file kept";
  }
  EXPECT_EQ(mapDataChanges_, 0);
}

// The maps folder and the packages in it are the app's alone: what an older
// build left readable by all is narrowed when the service is made, and a
// download installs its package so.
TEST_F(OfflineFakeServerTest, TheMapsFolderAndItsPackagesAreTheAppsAlone) {
  auto modeOf = [](const fs::path& p) {
    // This returns the permission bits, or 0 when stat fails.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  };
  // The usual mask, under which what is made without a mode of its own is readable by all.
  const mode_t mask = ::umask(022);
  const std::string body = packageBytes(5000, 'p');
  offer({{"ceshi", body}});
  serve("ceshi", bytes(body));
  fs::create_directories(maps());
  fs::permissions(maps(), fs::perms(0755));
  std::ofstream(maps() / "older.citypack") << "an older build's package";
  fs::permissions(maps() / "older.citypack", fs::perms(0644));

  // Making the service alone must narrow the folder to 0700 and the older package to 0600, before
  // any download.
  ASSERT_TRUE(restart());
  EXPECT_EQ(modeOf(maps()), 0700u);
  EXPECT_EQ(modeOf(maps() / "older.citypack"), 0600u);
  Reports reports;
  ASSERT_TRUE(service_->download(find("ceshi"), reports.receiver()));
  ASSERT_TRUE(finish(reports));
  ASSERT_EQ(reports.statuses().back(), S::MapDataChanged);
  EXPECT_EQ(modeOf(maps() / "ceshi.citypack"), 0600u);
  EXPECT_EQ(modeOf(maps() / "offline-state.json"), 0600u);

  // Made afresh, the folder is the app's alone as well.
  service_.reset();
  // The folder is removed while no service exists. The next service and download then create it
  // anew.
  fs::remove_all(maps());
  ASSERT_TRUE(restart());
  Reports again;
  ASSERT_TRUE(service_->download(find("ceshi"), again.receiver()));
  ASSERT_TRUE(finish(again));
  ASSERT_EQ(again.statuses().back(), S::MapDataChanged);
  EXPECT_EQ(modeOf(maps()), 0700u);
  EXPECT_EQ(modeOf(maps() / "ceshi.citypack"), 0600u);
  ::umask(mask);
}

TEST_F(OfflineFakeServerTest, ACutDownloadKeepsItsBytesAndThenResumesOrStartsAgainCleanly) {
  struct Case {
    const char* name;
    bool serverIgnoresRanges;
    std::string range;  // what the second request asks for
  } cases[] = {
      {"resumed with a range", false, "bytes=15000-"},
      {"sent whole again by a server without ranges", true, "bytes=15000-"},
  };
  for (const auto& c : cases) {
    // Each case uses its own code and seed, so the second case does not find the first case's
    // partial or installed file.
    const std::string code = c.serverIgnoresRanges ? "whole" : "part";
    const std::string body = packageBytes(40000, c.serverIgnoresRanges ? 'r' : 's');
    offer({{code, body}});
    FakeReply cut = bytes(body);
    // The connection is cut after 15000 bytes. This ends the transfer with NetworkError and keeps
    // exactly those bytes as partial.
    cut.cutAfter = 15000;
    serve(code, cut);
    ASSERT_TRUE(restart()) << c.name;
    Reports first;
    ASSERT_TRUE(service_->download(find(code), first.receiver())) << c.name;
    ASSERT_TRUE(finish(first)) << c.name;
    EXPECT_EQ(withoutProgress(first), (std::vector<S>{S::Waiting, S::Started, S::NetworkError})) << c.name;
    EXPECT_EQ(find(code)->itemStatus(), OfflineItemStatus::Partial) << c.name;
    EXPECT_EQ(find(code)->downloadedSize(), 15000) << c.name;
    EXPECT_FALSE(fs::exists(maps() / (code + ".citypack"))) << c.name;

    FakeReply whole = bytes(body);
    // When ranges are ignored, the server sends the whole body, though the request asks for the
    // rest from byte 15000. Either way, the installed file must equal the body.
    whole.ignoreRange = c.serverIgnoresRanges;
    serve(code, whole);
    ASSERT_TRUE(restart()) << c.name;
    Reports second;
    ASSERT_TRUE(service_->download(find(code), second.receiver())) << c.name;
    ASSERT_TRUE(finish(second)) << c.name;
    EXPECT_EQ(second.statuses().back(), S::MapDataChanged) << c.name;
    EXPECT_EQ(server_.lastRequest().header("Range"), c.range) << c.name;
    EXPECT_EQ(readFile(maps() / (code + ".citypack")), body) << c.name;
    EXPECT_EQ(find(code)->itemStatus(), OfflineItemStatus::Installed) << c.name;
  }
}

TEST_F(OfflineFakeServerTest, ABadCatalogueAnswerFailsOnceAndKeepsTheListing) {
  offer({{"ceshi", packageBytes(1000, 'c')}});
  ASSERT_TRUE(restart());
  // The 0.3 s time-out lets the held catalogue reply fail quickly.
  service_->setTimeout(0.3);
  FakeReply dropped;
  dropped.drop = true;
  FakeReply held = FakeReply::json(R"({"status":1,"provinces":[]})");
  held.hold = true;
  struct Case {
    const char* name;
    FakeReply reply;
  } cases[] = {
      {"dropped connection", dropped},
      {"server error", FakeReply::json(R"({"status":1,"provinces":[]})", 500)},
      {"a reply past the time-out", held},
      {"malformed JSON", FakeReply::json(R"({"status":1,"provinces":[)")},
      {"a 10 MB body", FakeReply::json(std::string(10 << 20, 'x'))},
      {"provinces of the wrong type", FakeReply::json(R"({"status":1,"provinces":"测试省"})")},
      {"null provinces", FakeReply::json(R"({"status":1,"provinces":null})")},
      {"a refusal", FakeReply::json(R"({"status":0,"info":"INVALID_KEY"})")},
      {"an empty object", FakeReply::json("{}")},
  };
  for (auto& c : cases) {
    server_.on("/geo/offline/catalogue", c.reply);
    int calls = 0;
    // It starts as true, so a false seen below can only come from the callback.
    bool read = true;
    service_->reloadCatalogue([&](bool ok) {
      ++calls;
      read = ok;
    });
    ASSERT_TRUE(waitFor([&] { return calls > 0; })) << c.name;
    // Releasing the held reply and running until idle would surface a second callback. The check
    // that calls is 1 relies on this.
    server_.releaseAll();
    platform::base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls, 1) << c.name;
    EXPECT_FALSE(read) << c.name;
    auto provinces = service_->provinces();
    // The listing from the first good read must survive every failed read unchanged.
    ASSERT_EQ(provinces.size(), 1u) << c.name << ": the listing is kept";
    ASSERT_EQ(provinces[0].cities.size(), 1u) << c.name;
    EXPECT_EQ(provinces[0].cities[0]->code(), "ceshi") << c.name;
  }
}

TEST_F(OfflineFakeServerTest, TwoTransfersAtOnceAndCancelAllEndsEveryDownload) {
  std::vector<City> cities = {
      {"a", packageBytes(1000, 'a')}, {"b", packageBytes(1000, 'b')}, {"c", packageBytes(1000, 'c')}};
  offer(cities);
  for (const auto& c : cities) {
    FakeReply held = bytes(c.body);
    held.hold = true;
    serve(c.code, held);
  }
  ASSERT_TRUE(restart());
  Reports reports[3];
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(service_->download(find(cities[i].code), reports[i].receiver()));
  // Two held requests at once show two transfers running. The third download is still only
  // Waiting.
  ASSERT_TRUE(server_.waitForHeld(2));
  platform::base::RunLoop::main().runUntilIdle();
  EXPECT_EQ(reports[2].statuses(), std::vector<S>{S::Waiting}) << "the third waits";

  // cancelAll ends the two started transfers and the waiting one. Each then reports Cancelled from
  // where it stood.
  service_->cancelAll();
  for (auto& r : reports) ASSERT_TRUE(finish(r));
  EXPECT_EQ(reports[0].statuses(), (std::vector<S>{S::Waiting, S::Started, S::Cancelled}));
  EXPECT_EQ(reports[2].statuses(), (std::vector<S>{S::Waiting, S::Cancelled}));
  server_.releaseAll();
  // Each cancelled city is expected to be listed as Partial, and none is installed.
  for (const auto& c : cities) EXPECT_EQ(find(c.code)->itemStatus(), OfflineItemStatus::Partial);
  EXPECT_FALSE(fs::exists(maps() / "a.citypack"));
}

}  // namespace
