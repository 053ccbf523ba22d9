// The real-time line screen taking a vehicle reply: with the app started
// headless on its home grid, the screen is opened on a line of 60 stops
// served by a loopback server, whose poll answers 16 vehicles over both
// directions. Per iteration, the reply's body is parsed, the shown
// direction's vehicles are taken as the screen takes them, the stop marks
// are redrawn and the table reloaded, and the window laid out so that the
// visible cells are made and placed; beside it realTimeRefreshUI alone (on
// the vehicles the screen's own poll kept) and a bare JSON parse of the same
// body, with the ratio (main-thread CPU time). Goal: the whole path within 0.5 ms.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "bench/app_driver.h"
#include "platform/ui/table_view.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/bus/BusValues.h"
#include "src/bus/RealBusTimeViewController.h"

namespace {

namespace fs = std::filesystem;
using platform::base::Record;

constexpr int kStops = 60;
constexpr int kVehicles = 16;

std::string lineReply() {
  Record stops = Record::array();
  for (int i = 0; i < kStops; ++i)
    stops.push_back({{"stationId", "S" + std::to_string(i)},
                     {"stationName", "站点" + std::to_string(i)},
                     {"strank", std::to_string(i)},
                     {"geoLat", std::to_string(30.20 + i * 0.002)},
                     {"geoLon", "120.15"}});
  return Record{{"success", true},
                {"busLine",
                 {{"busLineId", "L60"},
                  {"busLineName", "60路"},
                  {"flag", "1"},
                  {"startStation", "站点0"},
                  {"endStation", "站点59"},
                  {"startTime", "00:00"},
                  {"endTime", "23:59"},
                  {"stations", stops}}}}
      .dump();
}

// Eight vehicles a direction, spread along the line, every other one standing at its stop.
const std::string& vehicleBody() {
  static const std::string body = [] {
    Record vehicles = Record::array();
    for (int i = 0; i < kVehicles; ++i)
      vehicles.push_back({{"flag", std::to_string(1 + i % 2)},
                          {"position", (i / 2) % 2 ? "2" : "0"},
                          {"strank", std::to_string((i / 2) * 7 + 3)}});
    return Record{{"success", true}, {"vehiclePos", vehicles}}.dump();
  }();
  return body;
}

// The user server for the bus methods, on loopback.
class BusServer {
 public:
  BusServer() {
    server_.Post(R"(/hesha/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      const std::string& path = req.path;
      // The shipped configuration's paths of the line details and the vehicle poll.
      if (path.ends_with("/bus/line/details.do"))
        res.set_content(lineReply(), "application/json");
      else if (path.ends_with("/bus/line/vehicles.do"))
        res.set_content(vehicleBody(), "application/json");
      else
        res.set_content(R"({"success":true,"busLines":[],"duras":[]})", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~BusServer() {
    server_.stop();
    thread_.join();
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/hesha"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

double gPathSeconds = 0, gBareSeconds = 0;

// The main thread's CPU seconds: the figures hold on a loaded machine, where wall time does not.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void layoutTree(const std::shared_ptr<platform::ui::View>& view) {
  view->layoutIfNeeded();
  for (const auto& sub : view->subviews()) layoutTree(sub);
}

// The app on its home grid with the line's screen in front, its stops shown
// and its first poll answered; runs body with it, then cleans up.
void withLineScreen(benchmark::State& state,
                    const std::function<void(hesha::bench::AppDriver&, RealBusTimeViewController&)>& body) {
  fs::path sandbox;
  std::random_device rd;
  do sandbox = fs::temp_directory_path() / ("hesha-bench-bus-" + std::to_string(rd()));
  while (!fs::create_directory(sandbox));
  {
    BusServer server;
    hesha::bench::AppDriver driver(sandbox);
    std::shared_ptr<RealBusTimeViewController> screen;
    if (driver.start()) {
      // The bus methods go to the loopback server from now on.
      Record config = ClassFactory::getInstance()->getLocalCfg()->config();
      config["HttpServerUserAddr"] = server.address();
      ClassFactory::init(std::make_shared<LocalCfg>(config));
      screen = std::dynamic_pointer_cast<RealBusTimeViewController>(
          ScreenRegistry::shared().create(RealBusTimeViewController::kClassName));
    }
    if (!screen) {
      state.SkipWithError("the app did not start or the line screen is not built");
    } else {
      screen->setBusBaseMsgDic({{"busLineName", "60路"}, {"busLineId", "L60"}});
      driver.nav()->pushViewController(screen, false);
      const bool shown = driver.until([&screen] {
        return screen->table() && screen->table()->numberOfRowsInSection(0) == kStops && screen->pollPending();
      });
      driver.frames(90);  // the toasts go
      if (!shown)
        state.SkipWithError("the line's stops or its vehicles did not come");
      else
        body(driver, *screen);
    }
  }
  std::error_code ec;
  fs::remove_all(sandbox, ec);
}

void BM_BareParse(benchmark::State& state) {
  const std::string& body = vehicleBody();
  const double start = threadSeconds();
  for (auto _ : state) benchmark::DoNotOptimize(Record::parse(body));
  gBareSeconds = (threadSeconds() - start) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["bytes"] = double(body.size());
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMicrosecond);

void BM_VehicleReplyToLaidOutTable(benchmark::State& state) {
  withLineScreen(state, [&state](hesha::bench::AppDriver& driver, RealBusTimeViewController& screen) {
    auto window = driver.app().window();
    const double start = threadSeconds();
    for (auto _ : state) {
      const Record reply = Record::parse(vehicleBody());
      // The shown direction's vehicles, as the screen splits a reply.
      std::vector<bus::Vehicle> shown;
      if (const auto vehicles = bus::vehiclesIn(reply))
        for (const auto& vehicle : *vehicles)
          if (vehicle.direction == screen.direction()) shown.push_back(vehicle);
      screen.refreshDirection(shown);
      layoutTree(window);
    }
    gPathSeconds = (threadSeconds() - start) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["cells"] = double(screen.table()->visibleCells().size());
    if (gBareSeconds > 0) state.counters["x_bare_parse"] = gPathSeconds / gBareSeconds;
  });
}
BENCHMARK(BM_VehicleReplyToLaidOutTable)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RealTimeRefreshUI(benchmark::State& state) {
  withLineScreen(state, [&state](hesha::bench::AppDriver& driver, RealBusTimeViewController& screen) {
    auto window = driver.app().window();
    for (auto _ : state) {
      screen.realTimeRefreshUI();
      layoutTree(window);
    }
    state.counters["cells"] = double(screen.table()->visibleCells().size());
  });
}
BENCHMARK(BM_RealTimeRefreshUI)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (gPathSeconds > 0 && gBareSeconds > 0)
    std::printf(
        "vehicle reply (%d stops, %d vehicles) to the laid-out table: %.1f us CPU (goal 500 us), "
        "bare parse %.1f us CPU, ratio %.1f\n",
        kStops, kVehicles, gPathSeconds * 1e6, gBareSeconds * 1e6, gPathSeconds / gBareSeconds);
  benchmark::Shutdown();
  return 0;
}
