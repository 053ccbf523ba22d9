// ./hesha run without a display: hesha-sim tours the app headless and leaves
// a picture of every screen it reached. Each must be there and show something.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/render/image.h"
#include "tests/simulator/tour_text_faults.h"
#include "tests/support/child_process.h"
#include "tests/support/test_env.h"

namespace {

// Pixels (sampled on a grid) that differ from the most common colour's first sample.
double inkShare(const platform::render::Image& image) {
  auto first = image.pixel(image.pixelWidth() / 2, image.pixelHeight() - 2);
  int total = 0, differing = 0;
  for (int y = 0; y < image.pixelHeight(); y += 4)
    for (int x = 0; x < image.pixelWidth(); x += 4) {
      ++total;
      auto p = image.pixel(x, y);
      if (std::abs(p.r - first.r) + std::abs(p.g - first.g) + std::abs(p.b - first.b) > 0.05) ++differing;
    }
  return total ? double(differing) / total : 0;
}

TEST(HeadlessRun, WritesAPictureOfEveryScreenItReaches) {
  hesha::test::TempDir out, sandbox;
  // The tour takes a minute or two under the sanitizers; still running at this bound, it has hung.
  const hesha::test::ChildEnding run = hesha::test::runChild(
      {HESHA_SIM_PROGRAM, "--headless", "--out", out.path().string(), "--sandbox", sandbox.path().string()},
      std::chrono::minutes(10));
  ASSERT_TRUE(run.succeeded()) << run.describe();
  // A tour that reaches every screen has nothing to complain of on the way.
  std::istringstream log(run.output);
  for (std::string line; std::getline(log, line);)
    for (const char* complaint : {"does not show", "no screen", "no button", "nothing shows", "did not reach", "no note"})
      EXPECT_EQ(line.find(complaint), std::string::npos) << line;
  // Nor has its text report, in the Chinese the app is written in, on any screen.
  for (const auto& line : hesha::test::unexplainedTextFaults(run.output)) ADD_FAILURE() << line;

  // Every screen the tour reaches, in name order: 2NN the frame and the user center, 3NN map, 4NN the bus, 5NN trips,
  // 8NN intercity.
  const std::vector<std::string> shots = {
      "201-guide",
      "202-home",
      "203-left-menu",
      "204-right-menu",
      "205-about",
      "206-qr-code",
      "207-login",
      "208-register",
      "209-lost-password-code",
      "210-lost-password-new",
      "211-logged-in",
      "212-profile",
      "213-messages",
      "214-favourites-bus-stops",
      "215-favourites-places",
      "216-favourites-roads",
      "217-feedback",
      "218-home-style",
      "219-launcher-edit",
      "220-home-strip",
      "221-home-strip-delete",
      "222-share-note",
      "301-address-picker",
      "302-show-in-map",
      "303-address-picker-other-city",
      "310-offline-maps",
      "311-offline-maps-installed",
      "401-bus-lines",
      "402-bus-line-results",
      "403-bus-line",
      "404-bus-line-map",
      "405-bus-line-stop",
      "406-bus-line-favourite",
      "407-bus-line-return",
      "408-bus-remind-set",
      "409-bus-remind-alarm",
      "410-bus-remind-settings",
      "411-bus-remind-popup",
      "412-bus-service",
      "413-bus-stops",
      "414-bus-stop-details",
      "415-bus-stop-line",
      "420-bus-transfer",
      "421-bus-transfer-suggestions",
      "422-bus-transfer-plans",
      "423-bus-transfer-change",
      "501-trip-start",
      "502-trip-hits",
      "503-trip-sources",
      "504-trip-common",
      "510-plan-list",
      "511-plan-details",
      "512-walk-map",
      "513-plan-map",
      "514-plan-line",
      "515-drive-details",
      "516-trip-history",
      "517-plan-list-night",
      "518-trip-start-note",
      "530-daily",
      "531-commute-setup",
      "532-weekdays",
      "601-parking",
      "602-parking-card",
      "603-parking-legend",
      "604-parking-list",
      "605-parking-route",
      "606-parking-from-favourite",
      "607-parking-pick",
      "608-parking-pick-used",
      "610-taxi",
      "611-taxi-picked",
      "612-taxi-callout",
      "620-stations",
      "621-stations-callout",
      "622-stations-list",
      "623-stations-route",
      "640-congestion",
      "641-congestion-place",
      "642-traffic-alerts",
      "643-traffic-alerts-more",
      "645-road-picker",
      "647-congestion-hits",
      "660-vehicles",
      "661-violations",
      "662-car-removal",
      "663-lookup",
      "701-around-me-petrol",
      "702-around-me-card",
      "703-around-me-fallback",
      "704-around-me-route",
      "705-around-me-petrol-route",
      "720-bicycle-map",
      "721-bicycle-card",
      "722-bicycle-moved",
      "723-bicycle-route",
      "730-secretary",
      "740-parcel-select",
      "741-parcel-result",
      "742-parcel-outlets",
      "850-flight-form",
      "851-city-picker",
      "852-flights",
      "853-flights-next-day",
      "854-arrivals",
      "855-arrival-open",
      "856-departures",
      "857-coaches",
      "858-coach-details",
      "859-day-wheel",
      "860-trains",
      "861-train-details",
      "862-city-search",
      "863-intercity-trains",
      "864-intercity-flights",
      "865-intercity-coaches",
      "866-train-form",
  };
  // Exactly these: a picture the list does not name is a screen nobody looks at.
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(out.path()))
    written.push_back(entry.path().stem().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, shots);

  for (const auto& shot : shots) {
    SCOPED_TRACE(shot);
    auto image = platform::render::Image::loadFile(out.path() / (shot + ".png"));
    ASSERT_TRUE(image) << "missing";
    EXPECT_EQ(image->pixelWidth(), 640);
    EXPECT_EQ(image->pixelHeight(), 1136);
    // A blank or one-colour picture means nothing was drawn.
    EXPECT_GT(inkShare(*image), 0.02);
  }
}

// The app speaks the language the environment's locale names, from its
// first screen on: the tour's first picture is the guide, whose caption the
// run prints. The run is stopped once that picture is written.
TEST(HeadlessRun, TheFirstScreenSpeaksTheLanguageOfTheLocale) {
  struct Case {
    const char* locale;
    const char* caption;
  } cases[] = {{"en_US.UTF-8", "Swipe or tap for the next page"}, {"zh_CN.UTF-8", "左滑或轻点，查看下一页"}};
  // The locale of the programs this test starts; the test's own comes back at its end.
  struct LocaleOfChildren {
    std::optional<std::string> before;
    LocaleOfChildren() {
      if (const char* kept = std::getenv("LC_ALL")) before = kept;
    }
    ~LocaleOfChildren() { before ? ::setenv("LC_ALL", before->c_str(), 1) : ::unsetenv("LC_ALL"); }
  } restore;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    ::setenv("LC_ALL", c.locale, 1);
    hesha::test::TempDir out, sandbox;
    hesha::test::Child run(
        {HESHA_SIM_PROGRAM, "--headless", "--out", out.path().string(), "--sandbox", sandbox.path().string()});
    std::optional<std::string> shot;
    // Start-up takes a while under the sanitizers; a line that never comes ends the wait.
    while (auto line = run.readLine(std::chrono::minutes(3)))
      if (line->find("201-guide.png") != std::string::npos) {
        shot = line;
        break;
      }
    ASSERT_TRUE(shot) << "no picture of the guide";
    EXPECT_NE(shot->find(std::string("\"") + c.caption + "\""), std::string::npos) << *shot;
  }
}

}  // namespace
