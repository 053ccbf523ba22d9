// The stand-in server under load: clients on keep-alive connections asking
// walking, driving and transit routes across 禾沙 in turn, one client and
// eight at once (requests per second over all clients: items_per_second),
// and the offline catalogue's time while eight clients ask routes beside its
// time on an idle server. Eight clients should get well above one client's
// figure on a machine with several cores, and the catalogue should not wait
// for the routes.
//
// Then what connections cost the server: its resident memory (this process's,
// the clients being bare sockets) while 2,000 clients have asked for the
// 禾沙 package and read none of it, and after they have hung up; and while
// 9,000 connections sit idle. Counters in MB: rss_before, rss_during,
// rss_after; answered: the clients the server took on (the rest were refused
// past its bound). Their time is no figure.
//
//   bench_server_load [benchmark flags]
//   bench_server_load --benchmark_filter='Unread|Idle'   the memory figures alone
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback.h"
#include "bench/proc_status.h"
#include "platform/store/plist.h"
#include "server/citysim.h"

namespace {

using platform::base::Record;

struct Server {
  std::unique_ptr<citysim::CitySim> sim;
  std::vector<std::string> routes;  // paths with their queries
  std::string catalogue;
  std::string package;  // 禾沙's offline package
};

Server& server() {
  static Server s = [] {
    Server out;
    auto config = platform::store::readPlist(std::filesystem::path(HESHA_RESOURCES_DIR) / "LocalCfg.plist");
    if (!config) {
      std::fprintf(stderr, "bench_server_load: cannot read LocalCfg.plist\n");
      std::exit(1);
    }
    // The server takes its bound from the file limit as it starts.
    hesha::bench::raiseFileLimit();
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
    out.package = base + "offline/package?code=hesha&" + key;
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

// This process's resident memory in MB.
double residentMB() { return hesha::bench::residentKb() / 1024.0; }

// A bare connection to the server, with `request` sent on it; -1 when it cannot be made.
// Client n connects from one of 200 loopback addresses (127.0.0.2 and on), as
// many clients do, each under the server's bound for one address.
int connectTo(int port, const std::string& request, int n) {
  const int fd = hesha::bench::connectFrom(port, INADDR_LOOPBACK + 2 + static_cast<std::uint32_t>(n % 200));
  if (fd >= 0 && !request.empty()) ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  return fd;
}

// Waits until every connection has something to read (none of it is read), or the seconds have passed.
void waitReadable(const std::vector<int>& fds, double seconds) {
  std::vector<pollfd> waiting;
  for (int fd : fds) waiting.push_back({fd, POLLIN, 0});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!waiting.empty() && std::chrono::steady_clock::now() < deadline) {
    if (::poll(waiting.data(), waiting.size(), 100) <= 0) continue;
    std::erase_if(waiting, [](const pollfd& p) { return p.revents != 0; });
    for (auto& p : waiting) p.revents = 0;
  }
}

// Connections whose reply so far starts with a 200 (looked at, not read).
int answeredOk(const std::vector<int>& fds) {
  int ok = 0;
  for (int fd : fds) {
    char head[12];
    ok += ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT) == sizeof head &&
          std::memcmp(head, "HTTP/1.1 200", sizeof head) == 0;
  }
  return ok;
}

void closeAll(std::vector<int>& fds) {
  for (int fd : fds) ::close(fd);
  fds.clear();
}

// Opens range(0) connections that send `ask` (idle ones: nothing) and read
// nothing, then hangs them all up: the server's memory before, while they
// are open, and after.
void connectionsMemory(benchmark::State& state, const std::string& ask) {
  Server& s = server();
  for (auto _ : state) {
    const double before = residentMB();
    std::vector<int> fds;
    for (int i = 0; i < state.range(0); ++i)
      if (int fd = connectTo(s.sim->port(), ask, i); fd >= 0) fds.push_back(fd);
    if (ask.empty())  // accepted, or refused past the bound
      std::this_thread::sleep_for(std::chrono::seconds(2));
    else
      waitReadable(fds, 60);
    const double during = residentMB();
    if (!ask.empty()) state.counters["answered"] = answeredOk(fds);
    closeAll(fds);
    // The server drops each connection as it meets the hang-up.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    state.counters["rss_before"] = before;
    state.counters["rss_during"] = during;
    state.counters["rss_after"] = residentMB();
  }
}

// Clients that ask for the package and never read it.
void BM_UnreadPackageDownloads(benchmark::State& state) {
  connectionsMemory(state, "GET " + server().package + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}
BENCHMARK(BM_UnreadPackageDownloads)->Arg(2000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Connections that never send a request.
void BM_IdleConnections(benchmark::State& state) { connectionsMemory(state, {}); }
BENCHMARK(BM_IdleConnections)->Arg(9000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
