// The headless tour in English: every screen reached, the real-time line's
// map among them, and on every screen no text cut short, run into another or
// covered by a note, but those of layouts the app keeps as they are.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/simulator/tour_text_faults.h"
#include "tests/support/child_process.h"
#include "tests/support/test_env.h"

namespace {

TEST(EnglishTour, ReachesEveryScreenAndCutsNoText) {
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
  // Each text the tour found cut, run into another or covered by a note is
  // a line of its own, named by its picture: on every screen, none but the
  // faults of layouts the app keeps as they are (README.md names them).
  for (const auto& line : hesha::test::unexplainedTextFaults(run.output)) ADD_FAILURE() << line;
  // The train form is pictured on the tour's day, whose weekday is the longest.
  EXPECT_NE(run.output.find("866-train-form.png"), std::string::npos);
  EXPECT_TRUE(run.succeeded()) << run.describe();
  // The line's map is reached by its English button.
  EXPECT_TRUE(std::filesystem::exists(out.path() / "404-bus-line-map.png"));
  EXPECT_NE(run.output.find("404-bus-line-map.png \""), std::string::npos);
}

}  // namespace
