// The headless tour in English: every screen reached, the real-time line's
// map among them, and on the screens fitted to English no text cut short or
// run into another.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_env.h"

namespace {

TEST(EnglishTour, ReachesEveryScreenAndItsFittedScreensCutNoText) {
  // The locale of the program this test starts; the test's own comes back at its end.
  struct EnglishChildren {
    std::optional<std::string> before;
    EnglishChildren() {
      if (const char* kept = std::getenv("LC_ALL")) before = kept;
      ::setenv("LC_ALL", "en_US.UTF-8", 1);
    }
    ~EnglishChildren() { before ? ::setenv("LC_ALL", before->c_str(), 1) : ::unsetenv("LC_ALL"); }
  } english;
  hesha::test::TempDir out, sandbox;
  // The tour takes a minute or two under the sanitizers; still running at this bound, it has hung.
  const hesha::test::ChildEnding run = hesha::test::runChild(
      {HESHA_SIM_PROGRAM, "--headless", "--out", out.path().string(), "--sandbox", sandbox.path().string()},
      std::chrono::minutes(10));
  // Each text the tour found cut or overlapping is a line of its own, named
  // by its picture. The screens whose English texts and frames were chosen
  // to fit must have none.
  const std::vector<std::string> fitting = {
      "205-about",
      "206-qr-code",
      "207-login",
      "209-lost-password-code",
      "210-lost-password-new",
      "211-logged-in",
      "218-home-style",
      "310-offline-maps",
      "403-bus-line",
      "404-bus-line-map",
      "405-bus-line-stop",
      "406-bus-line-favourite",
      "410-bus-remind-settings",
      "414-bus-stop-details",
      "511-plan-details",
      "601-parking",
      "602-parking-card",
      "607-parking-pick",
      "620-stations",
      "701-around-me-petrol",
      "721-bicycle-card",
      "723-bicycle-route",
      "730-secretary",
      "850-flight-form",
      "852-flights",
      "855-arrival-open",
      "858-coach-details",
      "860-trains",
      "861-train-details",
  };
  std::istringstream log(run.output);
  int faults = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.find(": cut \"") == std::string::npos && line.find(": overlap \"") == std::string::npos) continue;
    for (const auto& shot : fitting)
      if (line.starts_with("hesha-sim: " + shot + ": ")) {
        ADD_FAILURE() << line;
        ++faults;
      }
  }
  EXPECT_EQ(faults, 0);
  EXPECT_TRUE(run.succeeded()) << run.describe();
  // The line's map is reached by its English button.
  EXPECT_TRUE(std::filesystem::exists(out.path() / "404-bus-line-map.png"));
  EXPECT_NE(run.output.find("404-bus-line-map.png \""), std::string::npos);
}

}  // namespace
