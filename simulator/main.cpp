// hesha-sim: the app with its stand-in city server, in a window or headless.
//
//   hesha-sim [--resources DIR] [--out DIR] [--sandbox DIR] [--headless | --window | --sweep PLAN]
//
// With a display it opens the app in a window (see sim_window.h). Without one
// (no DISPLAY or WAYLAND_DISPLAY), or with --headless, it tours the screens it
// can reach and writes a PNG of each to --out (default out/), then exits.
// --window asks for the window whatever the environment says (SDL may have
// a video driver of its own). --sweep plays the headless tour against a server
// that answers chosen calls of every method badly (simulator/fault_sweep.h) and
// prints what each screen did; it fails when a screen mishandled one.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/localization.h"
#include "simulator/fault_sweep.h"
#include "simulator/headless_tour.h"
#include "simulator/sim_app.h"
#include "simulator/sim_window.h"

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fprintf(stderr,
               "usage: hesha-sim [--resources DIR] [--out DIR] [--sandbox DIR] [--headless | --window | --sweep "
               "KIND|rotate+N[@CALL][/KIND,...]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  hesha::sim::SimOptions options;
  options.resources = HESHA_DEFAULT_RESOURCES;
  fs::path out = "out";
  bool headless = !hesha::sim::displayAvailable();
  std::optional<hesha::sim::SweepPlan> sweepPlan;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--headless") {
      headless = true;
    } else if (arg == "--window") {
      headless = false;
    } else if (arg == "--resources" || arg == "--out" || arg == "--sandbox") {
      const char* v = value();
      if (!v) return usage();
      (arg == "--resources" ? options.resources : arg == "--out" ? out : options.sandbox) = v;
    } else if (arg == "--sweep") {
      // A fault sweep instead of pictures: "dropped", "rotate+3", "rotate+1@2/dropped,empty" (parseSweepPlan).
      const char* v = value();
      if (!v || !(sweepPlan = hesha::sim::parseSweepPlan(v))) return usage();
      headless = true;
    } else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else {
      return usage();
    }
  }

  // The phone's language setting: the locale the environment names.
  platform::ui::setLanguage(platform::ui::languageOfEnvironment());
  if (headless) {
    // A tour plays on the virtual clock, so every animation has ended when a picture is taken.
    hesha::sim::HeadlessTour tour(out);
    std::unique_ptr<hesha::sim::FaultSweep> sweep;
    if (sweepPlan) {
      sweep = std::make_unique<hesha::sim::FaultSweep>(*sweepPlan);
      tour.setSweep(sweep.get());
      options.beforeLaunch = [&sweep](citysim::CitySim* server, const platform::base::Record& config) {
        if (server) sweep->install(*server, config);
      };
    }
    hesha::sim::SimApp app(options);
    if (!app.start()) return 1;
    return tour.run(app);
  }
  hesha::sim::SimApp app(options);
  if (!app.start()) return 1;
  return hesha::sim::runWindow(app);
}
