// The stand-in server under load: clients on keep-alive connections asking
// walking, driving and transit routes across 禾沙 in turn, one client and
// eight at once (requests per second over all clients: items_per_second),
// and the offline catalogue's time while eight clients ask routes beside its
// time on an idle server. Eight clients should get well above one client's
// figure on a machine with several cores, and the catalogue should not wait
// for the routes.
//
//   bench_server_load [benchmark flags]
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/plist.h"
#include "server/citysim.h"

namespace {

using platform::base::Record;

struct Server {
  std::unique_ptr<citysim::CitySim> sim;
  std::vector<std::string> routes;  // paths with their queries
  std::string catalogue;
};

Server& server() {
  static Server s = [] {
    Server out;
    auto config = platform::store::readPlist(std::filesystem::path(HESHA_RESOURCES_DIR) / "LocalCfg.plist");
    if (!config) {
      std::fprintf(stderr, "bench_server_load: cannot read LocalCfg.plist\n");
      std::exit(1);
    }
    out.sim = std::make_unique<citysim::CitySim>(*config);
    if (!out.sim->start(0)) {
      std::fprintf(stderr, "bench_server_load: the server does not start\n");
      std::exit(1);
    }
    const std::string base = citysim::basePath(platform::base::textOf(*config, "HttpServerGeoAddr"));
    const std::string key = "key=" + platform::base::textOf(*config, "MapSdk_Formal_Key");
    // Within the old town on foot; across the city by car and by bus.
    const std::string walk = "origin=120.1572,30.2690&destination=120.1528,30.2772";
    const std::string across = "origin=120.115,30.229&destination=120.205,30.314";
    out.routes = {base + "route/walking?" + walk + "&" + key, base + "route/driving?" + across + "&" + key,
                  base + "route/transit?" + across + "&time=08:00&" + key};
    out.catalogue = base + "offline/catalogue?" + key;
    // The packages open at the first question: not part of any figure.
    httplib::Client warm("127.0.0.1", out.sim->port());
    for (const auto& path : out.routes) warm.Get(path.c_str());
    return out;
  }();
  return s;
}

// One client: its own keep-alive connection, the three routes in turn.
void BM_Routes(benchmark::State& state) {
  Server& s = server();
  httplib::Client client("127.0.0.1", s.sim->port());
  client.set_keep_alive(true);
  std::size_t next = static_cast<std::size_t>(state.thread_index());
  for (auto _ : state) {
    auto reply = client.Get(s.routes[next++ % s.routes.size()].c_str());
    if (!reply || reply->status != 200) {
      state.SkipWithError("a route request failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Routes)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// The catalogue, alone or while eight other clients ask routes without pause.
void BM_CatalogueBesideRoutes(benchmark::State& state) {
  Server& s = server();
  const int busy = static_cast<int>(state.range(0));
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < busy; ++i)
    clients.emplace_back([&s, &stop, i] {
      httplib::Client client("127.0.0.1", s.sim->port());
      client.set_keep_alive(true);
      for (std::size_t next = static_cast<std::size_t>(i); !stop; ++next)
        client.Get(s.routes[next % s.routes.size()].c_str());
    });
  httplib::Client client("127.0.0.1", s.sim->port());
  client.set_keep_alive(true);
  for (auto _ : state) {
    auto reply = client.Get(s.catalogue.c_str());
    if (!reply || reply->status != 200) {
      state.SkipWithError("the catalogue request failed");
      break;
    }
  }
  stop = true;
  for (auto& t : clients) t.join();
}
BENCHMARK(BM_CatalogueBesideRoutes)->Arg(0)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
