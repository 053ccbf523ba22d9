// Offline maps: the packages of a scripted catalogue listed once the user's
// city is known, the row buttons driven by a finger, and download reports that come
// while the screen shows, after it moved a row, and after it has gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/base/notification_center.h"
#include "platform/crypto/crypto.h"
#include "platform/device/location.h"
#include "platform/map/packages.h"
#include "platform/map/search_client.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/window.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/map/MapScreens.h"
#include "src/map/OfflineMapViewController.h"
#include "tests/src/app/support/app_test_env.h"
#include "tests/support/fake_http_server.h"

namespace {

using hesha::test::FakeHttpServer;
using hesha::test::FakeReply;
using platform::map::AddressComponent;
using platform::map::OfflineDownloadInfo;
using platform::map::OfflineDownloadStatus;
using platform::map::OfflineItemStatus;
using platform::map::OfflineMapService;
using platform::map::OfflinePackageRef;
using platform::ui::IndexPath;

// One catalogue entry. Bumping version changes both the bytes served and the catalogue's size and
// checksum, because offer and serve each build the body from bytesOf with the same version.
struct City {
  std::string code, name, province;
  int version = 1;
};

// Builds a package body from its code and version: the code, the version, then 4096 letters. For
// "hesha" version 1, letter i is 'a' + (i * 7 + 5 + 1) % 26, so the body starts "hesha1g". Letters
// shift with the code's length and the version, so a new version gives a new checksum.
std::string bytesOf(const std::string& code, int version) {
  std::string out(4096, 'x');
  for (size_t i = 0; i < out.size(); ++i) out[i] = char('a' + (i * 7 + code.size() + size_t(version)) % 26);
  return code + std::to_string(version) + out;
}

// Every test starts from a freshly read catalogue of five cities. It then brings packages into the
// states it needs through the service before opening the screen, and drives the screen with finger
// taps.
class OfflineMapsTest : public hesha::test::AppTest {
 protected:
  // Routes must be registered and the catalogue published before the service is built and asked to
  // read it. That is why serve and offer come before the service and reloadCatalogue.
  void SetUp() override {
    AppTest::SetUp();
    // Clears any bundled package path a previous test set, so packages count as present only once
    // these tests install them.
    platform::map::setBundledPackagePath({});
    // No fix starts a look-up unless a test moves the device: tests list for a city of their own.
    platform::device::LocationSimulator::useFixedPosition(0, 0);
    // The city look-up asks the stand-in server; the packages come from a scripted one.
    platform::map::SearchClient::setDefaultServiceAddress(platform::base::textOf(config(), "HttpServerGeoAddr"));
    // The search client's key is read from the shared test config, like its address above.
    platform::map::SearchClient::setDefaultKey(platform::base::textOf(config(), "MapSdk_Formal_Key"));
    // Cities of one province are kept next to each other: offer groups only consecutive entries
    // into one province.
    cities_ = {{"hesha", "禾沙市", "禾江省"},
               {"shazhou", "沙洲市", "禾江省"},
               {"hedong", "禾东市", "禾江省"},
               {"qinghe", "青禾市", "青川省"},
               {"qingshan", "青山市", "青川省"}};
    // Each city's package is served whole at /geo/offline/<code> until a test replaces that route.
    for (const auto& city : cities_) serve(city.code, bytes(bytesOf(city.code, city.version)));
    offer();
    // The service's base is this server's "geo/" path, so the catalogue and package routes
    // registered above lie under it.
    service_ = std::make_shared<OfflineMapService>(packages_.baseUrl() + "geo/", "test-key");
    // An ASSERT in SetUp stops the test before its body runs if the catalogue cannot be read.
    ASSERT_TRUE(reloadCatalogue());
  }
  // The screen is detached from the window before it is released, and the service after it. Held
  // replies are then released so no request stays pending. The search client's address is reset so
  // it does not point at this test's server afterwards.
  void TearDown() override {
    if (window()) window()->setRootViewController(nullptr);
    screen_.reset();
    service_.reset();
    packages_.releaseAll();
    platform::map::SearchClient::setDefaultServiceAddress("");
    AppTest::TearDown();
  }

  // Publishes the catalogue from cities_ as provinces, each with its cities, in list order. The
  // five cities give two provinces: 禾江省 with three and 青川省 with two. Size and sha256 come from the
  // same bytesOf body the package route serves, so makeUpdatable calls this again after a version
  // change.
  void offer() {
    nlohmann::json provinces = nlohmann::json::array();
    for (const auto& city : cities_) {
      if (provinces.empty() || provinces.back()["name"] != city.province)
        provinces.push_back({{"name", city.province}, {"cities", nlohmann::json::array()}});
      const std::string body = bytesOf(city.code, city.version);
      provinces.back()["cities"].push_back({{"code", city.code},
                                            {"name", city.name},
                                            {"province", city.province},
                                            {"version", city.version},
                                            {"size", body.size()},
                                            {"sha256", platform::crypto::sha256Hex(body)},
                                            {"url", "offline/" + city.code}});
    }
    // The catalogue answer carries status 1 and the province list.
    packages_.on("/geo/offline/catalogue",
                 FakeReply::json(nlohmann::json{{"status", 1}, {"provinces", provinces}}.dump()));
  }
  // Registering a code again replaces what that package route answers from then on.
  void serve(const std::string& code, FakeReply reply) { packages_.on("/geo/offline/" + code, std::move(reply)); }
  // A whole package reply: status 200 with a binary body.
  static FakeReply bytes(std::string body) { return FakeReply::of(200, "application/octet-stream", std::move(body)); }
  // The optional stays empty until the service calls back. The result is true only when the
  // callback came before waitFor gave up and reported success.
  bool reloadCatalogue() {
    std::optional<bool> read;
    service_->reloadCatalogue([&](bool ok) { read = ok; });
    return waitFor([&] { return read.has_value(); }) && *read;
  }
  // Returns a reference, so a test can change the version of an entry in place. An unknown code
  // throws.
  City& city(const std::string& code) {
    for (auto& c : cities_)
      if (c.code == code) return c;
    throw std::out_of_range(code);
  }

  // ---- package states, set through the service before the screen opens ----

  void install(const std::string& code) {
    // MapDataChanged and every status ordered after it end the wait. The flag is set through
    // postMain so it changes on the main loop that waitFor drives.
    bool ended = false;
    ASSERT_TRUE(service_->download(service_->package(code), [&](OfflineDownloadStatus s, const OfflineDownloadInfo&) {
      if (s == OfflineDownloadStatus::MapDataChanged || s > OfflineDownloadStatus::MapDataChanged)
        platform::base::postMain([&] { ended = true; });
    }));
    ASSERT_TRUE(waitFor([&] { return ended; }));
    // A finished download must leave the package Installed; later tests list it under the
    // installed section.
    ASSERT_EQ(service_->package(code)->itemStatus(), OfflineItemStatus::Installed);
  }
  // The package is sent in 8 pieces with 0.2 s between them, so a pause can land while bytes are
  // still coming.
  void makePartial(const std::string& code) {
    FakeReply slow = bytes(bytesOf(code, city(code).version));
    slow.pieces = 8;
    slow.pauseSeconds = 0.2;
    serve(code, slow);
    bool paused = false, progressed = false;
    ASSERT_TRUE(service_->download(service_->package(code), [&](OfflineDownloadStatus s, const OfflineDownloadInfo&) {
      // The status is captured by value because the posted block runs after the callback returns.
      platform::base::postMain([&, s] {
        if (s == OfflineDownloadStatus::Progress) progressed = true;
        if (s == OfflineDownloadStatus::Paused) paused = true;
      });
    }));
    ASSERT_TRUE(waitFor([&] { return progressed; }));
    service_->pause(service_->package(code));
    ASSERT_TRUE(waitFor([&] { return paused; }));
    // After the pause the route answers with the whole package again, so a later resume is not
    // slowed.
    serve(code, bytes(bytesOf(code, city(code).version)));
    ASSERT_EQ(service_->package(code)->itemStatus(), OfflineItemStatus::Partial);
  }
  // Installs version 1, then publishes version 2 in both the catalogue and the served bytes.
  // Re-reading the catalogue marks the installed package as having an update.
  void makeUpdatable(const std::string& code) {
    install(code);
    city(code).version = 2;
    serve(code, bytes(bytesOf(code, 2)));
    offer();
    ASSERT_TRUE(reloadCatalogue());
    ASSERT_EQ(service_->package(code)->itemStatus(), OfflineItemStatus::UpdateAvailable);
  }

  // ---- the screen ----

  void open() {
    // The screen shares the fixture's service, so packages prepared above show up in its lists.
    screen_ = std::make_shared<OfflineMapViewController>(service_);
    nav_ = std::make_shared<platform::ui::NavigationController>(screen_);
    window()->setRootViewController(nav_);
    layout();
    // The screen's own catalogue request.
    drain();
  }
  // Package codes in list order, for comparing whole lists.
  std::vector<std::string> names(const std::vector<OfflinePackageRef>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p->code());
    return out;
  }
  // Lays out first so the table has cells for its current data. Returns null when the row is not
  // shown.
  std::shared_ptr<platform::ui::TableViewCell> cell(int section, int row) {
    layout();
    return screen_->table()->cellForRowAtIndexPath(IndexPath::forRow(row, section));
  }
  std::shared_ptr<CustommButton> rowButton(int section, int row) {
    auto c = cell(section, row);
    // The row button sits under tag 4 in the first section and tag 5 in the second. Null when
    // there is no cell, or the view there is not a CustommButton.
    return c ? std::dynamic_pointer_cast<CustommButton>(c->contentView()->viewWithTag(section == 0 ? 4 : 5)) : nullptr;
  }
  std::string rowText(int section, int row, int tag) {
    auto c = cell(section, row);
    auto label = c ? std::dynamic_pointer_cast<platform::ui::Label>(c->contentView()->viewWithTag(tag)) : nullptr;
    return label ? label->text() : "<none>";
  }
  // False when the row has no button or the tap does not reach it.
  bool press(int section, int row) {
    auto button = rowButton(section, row);
    return button && finger().tap(*button);
  }
  // 禾沙市 is listed and its download running, its package held back by the server.
  void startHeldDownloadOfTheUsersCity() {
    // A held reply keeps the download running until the test releases it.
    FakeReply held = bytes(bytesOf("hesha", 1));
    held.hold = true;
    serve("hesha", held);
    open();
    screen_->getOfflineCity(component("禾沙市", "禾江省"));
    // 禾沙市 comes first in the catalogue and nothing else is installed, so it takes row 0.
    ASSERT_EQ(rowOf("hesha"), 0);
    ASSERT_TRUE(press(0, 0));
    // waitForHeld(1) shows the package request reached the server before the title is checked.
    ASSERT_TRUE(packages_.waitForHeld(1));
    ASSERT_TRUE(waitFor([&] { return rowButton(0, 0)->currentTitle() == "暂停下载"; }));
  }
  // The row of a package under "Downloading", -1 when it is not listed there.
  int rowOf(const std::string& code) {
    const auto listed = names(screen_->downloadList());
    const auto at = std::find(listed.begin(), listed.end(), code);
    return at == listed.end() ? -1 : int(at - listed.begin());
  }
  // Builds a place from a city and a province only. The tests pass empty strings to mean a missing
  // name.
  static AddressComponent component(std::string city, std::string province) {
    AddressComponent c;
    c.city = std::move(city);
    c.province = std::move(province);
    return c;
  }

  // makeUpdatable changes versions in place, so offer publishes the changed entry.
  std::vector<City> cities_;
  FakeHttpServer packages_;
  std::shared_ptr<OfflineMapService> service_;
  std::shared_ptr<OfflineMapViewController> screen_;
  // screen_ and nav_ are set only by open. TearDown resets screen_ only after detaching the
  // window's root.
  std::shared_ptr<platform::ui::NavigationController> nav_;
};

TEST_F(OfflineMapsTest, IsOpenedByItsClassName) {
  // Registers the map screens so the shared registry can create this one by its class name.
  registerMapScreens();
  EXPECT_TRUE(ScreenRegistry::shared().contains("OfflineMapViewController"));
}

TEST_F(OfflineMapsTest, ListsEveryCityOfTheCatalogueByStatusWhereverTheUserIs) {
  // 禾沙 is installed, 沙洲 partly downloaded and 禾东 updatable; 青禾 and 青山 are left new.
  install("hesha");
  makePartial("shazhou");
  makeUpdatable("hedong");
  open();
  // New, partly downloaded and updatable packages of every city, in the catalogue's order, whatever the
  // user's city: a place picked in 沙洲 or 青山 has its map to download here.
  const std::vector<std::string> downloading = {"shazhou", "hedong", "qinghe", "qingshan"};
  // Besides two named cities, the places cover a missing city, a missing province and both
  // missing. None of them changes the lists.
  for (const auto& where : {component("禾沙市", "禾江省"), component("青禾市", "青川省"), component("", ""),
                            component("青禾市", ""), component("", "青川省")}) {
    SCOPED_TRACE(where.city + "/" + where.province);
    screen_->getOfflineCity(where);
    EXPECT_EQ(names(screen_->downloadList()), downloading);
    EXPECT_EQ(names(screen_->installedList()), std::vector<std::string>{"hesha"});
    // Listing needs no look-up here, so the spinner must not be left running.
    EXPECT_FALSE(screen_->indicator()->isAnimating());
  }

  screen_->getOfflineCity(component("青禾市", "青川省"));
  // Partly downloaded: its percent; updatable: "更新"; new: nothing but the button.
  EXPECT_EQ(rowButton(0, 0)->currentTitle(), "开始下载");
  // Tag 2 of the partly downloaded row holds its city followed by a colon. Tag 3 is shown on that
  // row and hidden on a new one.
  EXPECT_NE(rowText(0, 0, 2).find("沙洲市:"), std::string::npos);
  EXPECT_FALSE(cell(0, 0)->contentView()->viewWithTag(3)->isHidden());
  EXPECT_EQ(rowButton(0, 1)->currentTitle(), "更新");
  EXPECT_EQ(rowButton(0, 2)->currentTitle(), "开始下载");
  EXPECT_TRUE(cell(0, 2)->contentView()->viewWithTag(3)->isHidden());
  // Tag 1111 holds the row's city name in both sections, and tag 2222 the installed row's status
  // text.
  EXPECT_EQ(rowText(0, 3, 1111), "青山市");
  EXPECT_EQ(rowText(1, 0, 1111), "禾沙市");
  EXPECT_EQ(rowText(1, 0, 2222), "已更新");
  EXPECT_EQ(rowButton(1, 0)->currentTitle(), "删除");
}

TEST_F(OfflineMapsTest, TheFirstSectionsHeaderSpeaksOfTheUpdatesItLists) {
  makeUpdatable("hedong");
  open();
  screen_->getOfflineCity(component("禾沙市", "禾江省"));
  // 禾沙 has nothing installed here, so all five cities are listed for download; 禾东 is third and
  // shows "更新".
  ASSERT_EQ(names(screen_->downloadList()),
            (std::vector<std::string>{"hesha", "shazhou", "hedong", "qinghe", "qingshan"}));
  ASSERT_EQ(rowButton(0, 2)->currentTitle(), "更新");
  for (const auto& [language, update] :
       std::vector<std::pair<const char*, const char*>>{{"zh-Hans", "更新"}, {"en", "update"}}) {
    platform::ui::setLanguage(language);
    // Reloading after the language switch makes the header text be built again in the new
    // language.
    screen_->table()->reloadData();
    layout();
    // Not "downloading" over a row that updates: the header names both kinds of row.
    EXPECT_NE(screen_->titleForHeaderInSection(*screen_->table(), 0).find(update), std::string::npos) << language;
    EXPECT_TRUE(sees(screen_->titleForHeaderInSection(*screen_->table(), 0))) << language;
  }
  // Puts the language back so later tests read the Chinese titles.
  platform::ui::setLanguage("zh-Hans");
}

TEST_F(OfflineMapsTest, OnlyAFixAboveZeroStartsTheLookUp) {
  install("hesha");
  struct Fix {
    double latitude, longitude;
  };
  // Each position has at least one coordinate not above zero.
  for (Fix fix : {Fix{0, 120.1551}, Fix{30.2741, 0}, Fix{-1, -1}}) {
    SCOPED_TRACE(std::to_string(fix.latitude) + "," + std::to_string(fix.longitude));
    platform::device::LocationSimulator::useFixedPosition(fix.latitude, fix.longitude);
    open();
    // Waits until the map view holds a location, so the screen has seen the position before the
    // checks.
    ASSERT_TRUE(waitFor([&] { return screen_->mapView()->userLocation()->location().has_value(); }));
    drain();
    // Nothing was looked up, so the screen still waits to look up the next position, and the
    // spinner keeps turning.
    EXPECT_TRUE(screen_->looksUpNextFix());
    EXPECT_TRUE(screen_->indicator()->isAnimating());
    EXPECT_TRUE(screen_->installedList().empty());
  }
  // The city centre: the look-up finds 禾沙市 and lists its installed package.
  platform::device::LocationSimulator::feed(platform::device::LocationSimulator::kCityCentreLatitude,
                                            platform::device::LocationSimulator::kCityCentreLongitude);
  ASSERT_TRUE(waitFor([&] { return !screen_->indicator()->isAnimating(); }));
  EXPECT_FALSE(screen_->looksUpNextFix());
  EXPECT_EQ(names(screen_->installedList()), std::vector<std::string>{"hesha"});
  // Leaving makes the next fix look up again.
  nav_->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
  drain();
  EXPECT_TRUE(screen_->looksUpNextFix());
}

TEST_F(OfflineMapsTest, ACompletionMovesItsOwnPackageWhileAnotherDownloads) {
  makePartial("shazhou");
  makeUpdatable("hedong");
  open();
  screen_->getOfflineCity(component("", ""));
  // 禾沙 is new and first, so 沙洲 is row 1 and 禾东 row 2.
  ASSERT_EQ(rowOf("shazhou"), 1);
  ASSERT_EQ(rowOf("hedong"), 2);
  // The later row's package comes slowly, the earlier one's at once.
  FakeReply slow = bytes(bytesOf("hedong", 2));
  // Twenty pieces 0.1 s apart take about two seconds, so 沙洲's download, served whole since
  // makePartial, ends first.
  slow.pieces = 20;
  slow.pauseSeconds = 0.1;
  serve("hedong", slow);
  ASSERT_TRUE(press(0, 1));
  ASSERT_TRUE(press(0, 2));

  // 沙洲 leaving the first section moves 禾东 from row 2 up to row 1 while its download is still
  // running.
  ASSERT_TRUE(waitFor([&] { return screen_->installedList().size() == 1; }));
  EXPECT_EQ(names(screen_->installedList()), std::vector<std::string>{"shazhou"});
  EXPECT_EQ(rowOf("shazhou"), -1);
  ASSERT_EQ(rowOf("hedong"), 1);
  // The slow one's reports now reach its new row.
  EXPECT_EQ(rowText(0, 1, 1111), "禾东市");
  // The title shows the running download on 禾东's new row, not on the row it left.
  EXPECT_EQ(rowButton(0, 1)->currentTitle(), "暂停下载");

  ASSERT_TRUE(waitFor([&] { return screen_->installedList().size() == 2; }));
  EXPECT_EQ(rowOf("hedong"), -1);
  EXPECT_EQ(names(screen_->installedList()), (std::vector<std::string>{"shazhou", "hedong"}));
  // The installed package is written to the installed packages folder under its code.
  EXPECT_TRUE(std::filesystem::exists(platform::map::installedPackagesFolder() / "hedong.citypack"));
  EXPECT_TRUE(screen_->needsReloadWhenDisappear());
}

TEST_F(OfflineMapsTest, DeletingAnInstalledPackageListsItForDownloadAtOnce) {
  install("hesha");
  open();
  screen_->getOfflineCity(component("禾沙市", "禾江省"));
  ASSERT_EQ(names(screen_->installedList()), std::vector<std::string>{"hesha"});
  // The installed row's button deletes the package.
  ASSERT_TRUE(press(1, 0));
  EXPECT_TRUE(screen_->installedList().empty());
  // The deleted package must be listed for download again without any further step.
  const int row = rowOf("hesha");
  ASSERT_GE(row, 0);
  EXPECT_EQ(service_->package("hesha")->itemStatus(), OfflineItemStatus::NotDownloaded);
  EXPECT_FALSE(std::filesystem::exists(platform::map::installedPackagesFolder() / "hesha.citypack"));
  EXPECT_FALSE(screen_->indicator()->isAnimating());
  EXPECT_EQ(rowButton(0, row)->currentTitle(), "开始下载");
}

TEST_F(OfflineMapsTest, ASecondPressPausesAndAThirdResumes) {
  startHeldDownloadOfTheUsersCity();
  // m_pMark is off while the row's download runs.
  EXPECT_FALSE(rowButton(0, 0)->m_pMark);

  // The title changes at the press; the package becomes Partial only once the service has paused
  // it.
  ASSERT_TRUE(press(0, 0));
  EXPECT_EQ(rowButton(0, 0)->currentTitle(), "开始下载");
  EXPECT_TRUE(rowButton(0, 0)->m_pMark);
  ASSERT_TRUE(waitFor([&] { return service_->package("hesha")->itemStatus() == OfflineItemStatus::Partial; }));
  // Reports that arrive after the pause must not turn the title back.
  drain();
  EXPECT_EQ(rowButton(0, 0)->currentTitle(), "开始下载");

  serve("hesha", bytes(bytesOf("hesha", 1)));
  // The held reply is let go first, with the route already answering whole, so the resumed
  // download gets the whole package.
  packages_.releaseAll();
  ASSERT_TRUE(press(0, 0));
  ASSERT_TRUE(waitFor([&] { return screen_->installedList().size() == 1; }));
}

TEST_F(OfflineMapsTest, AnEventWithoutATouchPicksNoRow) {
  open();
  screen_->getOfflineCity(component("禾沙市", "禾江省"));
  auto button = rowButton(0, 0);
  ASSERT_TRUE(button);
  // An event carrying no touches gives start no point from which to find the row.
  platform::ui::TouchSet none;
  platform::ui::Event empty(none, 0);
  screen_->start(*button, &empty);
  EXPECT_EQ(service_->package("hesha")->itemStatus(), OfflineItemStatus::NotDownloaded);
  // The button keeps the mark it has while its row is not downloading.
  EXPECT_TRUE(button->m_pMark);
}

TEST_F(OfflineMapsTest, LeavingCancelsDownloadsAndLateReportsReachNoScreen) {
  startHeldDownloadOfTheUsersCity();

  // Leaving cancels; the cancellation's report comes after the screen has gone.
  std::weak_ptr<OfflineMapViewController> gone = screen_;
  window()->setRootViewController(nullptr);
  nav_.reset();
  screen_.reset();
  EXPECT_TRUE(gone.expired());
  // The held reply is released only after the screen is gone, so the cancellation's report has no
  // screen to reach.
  packages_.releaseAll();
  drain();
  // The cancelled download keeps its bytes: the package ends Partial, not NotDownloaded.
  ASSERT_TRUE(waitFor([&] { return service_->package("hesha")->itemStatus() == OfflineItemStatus::Partial; }));
  // A second drain lets any report queued by the cancellation run with no screen present.
  drain();
}

}  // namespace
