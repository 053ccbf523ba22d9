// The owner at the stand-in server's connection bound: strangers flood the
// bound from ever new loopback addresses, and the owner, who holds nothing,
// connects, sends its login 20 ms later (an ordinary one-way delay), reads
// the answer and hangs up, again and again, from 127.0.0.3, 127.0.0.8 and
// 127.0.0.13 at once. The server is a program run as a user runs it, so the
// same driver measures any build of it side by side.
//
//   silent   600 strangers a second, each holding its connection 10 s
//            without sending a byte
//   closing  2,000 strangers a second, each sending one small request with
//            "Connection: close" and never reading, holding it 3 s
//
// and, asked for by --setups, other ways a stranger may try:
//   one-address  as silent, every stranger from one address
//   unread   200 strangers a second, each asking for the city package with
//            a 4 KiB receive buffer and reading none of it, holding it 15 s
//   flood    600 strangers a second, each sending 50 walking routes at once
//            (more than the server can answer) and reading none, holding
//            it 10 s
//
// The server takes its bound from its file limit (its limit less 192, at
// most 2,048), so each setup runs under each file limit given: 20,000 gives
// the whole 2,048, 448 gives 256. A run fills the bound first (its bound's
// worth of strangers and two seconds more), then measures for ten seconds.
// Counters: bound; per owner address (3, 8, 13) answered_N (answered with
// anything but 503) and tries_N, and share_N = answered_N / tries_N;
// refused (503s), closed (closed unanswered) and late (no answer within
// 5 s, the connection still open) over all
// owners; strangers_per_s, the rate the strangers reached.
//
//   bench_owner_at_bound [--server NAME=PATH]... [--limits N,N...] [--setups NAME,NAME...]
//                        [--config LocalCfg.plist] [benchmark flags]
//
// Without --server it runs this build's hesha-citysim. For example, this
// build beside another:
//   bench_owner_at_bound --server new=build/release/server/hesha-citysim
//       --server base=../base/build/release/server/hesha-citysim
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/loopback.h"
#include "bench/server_process.h"
#include "platform/crypto/crypto.h"
#include "platform/store/plist.h"
#include "server/router.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kMeasure = 10s;
constexpr auto kOwnerDelay = 20ms;
constexpr auto kOwnerPause = 100ms;
constexpr int kOwnerWaitSeconds = 5;
constexpr std::uint32_t kOwners[] = {3, 8, 13};  // 127.0.0.N

std::vector<std::pair<std::string, std::string>> gServers;  // name, program
std::string gConfig = std::string(HESHA_RESOURCES_DIR) + "/LocalCfg.plist";
std::string gLogin;  // the owner's request, whole

struct Setup {
  std::string name;
  int perSecond;          // strangers
  int threads;            // that connect them
  Clock::duration hold;   // each stranger's connection
  std::string sends;      // what each sends once it is connected
  int receiveBuffer = 0;  // bytes; 0: the system's
  bool oneAddress = false;
};
std::vector<Setup> gSetups;

// A fresh data folder for one server, removed when it goes.
struct DataFolder {
  std::filesystem::path path;
  DataFolder() {
    char folder[] = "/tmp/bench_owner_XXXXXX";
    if (::mkdtemp(folder)) path = folder;
  }
  ~DataFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

// Strangers' addresses: a fresh one for every connection of every run,
// 127.1.0.0 on (never 127.0.0.x, the owners').
std::atomic<std::uint32_t> gNextStranger{0};
std::uint32_t strangerAddress(const Setup& setup) {
  return INADDR_LOOPBACK + (1u << 16) + (setup.oneAddress ? 0 : gNextStranger++ % (120u << 16));
}

// One stranger thread: `perSecond` connections a second on a schedule, each
// held `hold`, until `done`.
void strangers(const Setup& setup, int port, const std::atomic<bool>& done, std::atomic<long>& made) {
  const auto every = std::chrono::duration_cast<Clock::duration>(1s) / (setup.perSecond / setup.threads);
  std::deque<std::pair<Clock::time_point, int>> held;
  auto next = Clock::now();
  while (!done) {
    const auto now = Clock::now();
    while (!held.empty() && held.front().first <= now) {
      ::close(held.front().second);
      held.pop_front();
    }
    if (now < next) {
      std::this_thread::sleep_for(std::min<Clock::duration>(next - now, 5ms));
      continue;
    }
    next += every;
    // Far behind (a slow connect): start the schedule again rather than burst.
    if (now - next > 1s) next = now;
    const int fd = hesha::bench::connectFrom(port, strangerAddress(setup), 1, setup.receiveBuffer);
    if (fd < 0) continue;
    ++made;
    if (!setup.sends.empty()) (void)!::send(fd, setup.sends.data(), setup.sends.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    held.emplace_back(now + setup.hold, fd);
  }
  for (auto& [until, fd] : held) ::close(fd);
}

enum class Outcome { Answered, Refused, Closed, Late };

// One owner's try: connect, wait as a real network would, ask, read the status.
Outcome ownerTry(int port, std::uint32_t from) {
  const int fd = hesha::bench::connectFrom(port, from, kOwnerWaitSeconds);
  if (fd < 0) return Outcome::Closed;
  std::this_thread::sleep_for(kOwnerDelay);
  Outcome outcome = Outcome::Closed;
  if (::send(fd, gLogin.data(), gLogin.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(gLogin.size())) {
    char head[12];
    std::size_t got = 0;
    while (got < sizeof head) {
      const ssize_t n = ::recv(fd, head + got, sizeof head - got, 0);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) outcome = Outcome::Late;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == sizeof head && std::string_view(head, 9) == "HTTP/1.1 ")
      outcome = std::string_view(head + 9, 3) == "503" ? Outcome::Refused : Outcome::Answered;
  }
  ::close(fd);
  return outcome;
}

void BM_OwnerAtBound(benchmark::State& state, const Setup& setup, rlim_t fileLimit, const std::string& program) {
  for (auto _ : state) {
    DataFolder data;
    std::optional<hesha::bench::ServerProcess> server;
    server.emplace(program, std::vector<std::string>{"--config", gConfig, "--data", data.path.string()},
                   hesha::bench::ServerOptions{fileLimit, true});
    if (server->port() == 0) {
      state.SkipWithError("the server does not start");
      return;
    }
    const std::size_t bound = std::min<std::size_t>(2048, fileLimit > 192 ? fileLimit - 192 : 1);
    std::atomic<bool> done{false};
    std::atomic<long> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < setup.threads; ++t) threads.emplace_back([&] { strangers(setup, server->port(), done, made); });
    // The bound full of strangers, and a moment more.
    std::this_thread::sleep_for(std::chrono::duration<double>(static_cast<double>(bound) / setup.perSecond) + 2s);

    const long madeBefore = made;
    const auto start = Clock::now();
    struct Tally {
      long tries = 0, answered = 0, refused = 0, closed = 0, late = 0;
    };
    std::vector<Tally> tallies(std::size(kOwners));
    std::vector<std::thread> owners;
    for (std::size_t o = 0; o < std::size(kOwners); ++o) {
      owners.emplace_back([&, o] {
        while (Clock::now() - start < kMeasure) {
          const Outcome outcome = ownerTry(server->port(), INADDR_LOOPBACK - 1 + kOwners[o]);
          ++tallies[o].tries;
          ++(outcome == Outcome::Answered  ? tallies[o].answered
             : outcome == Outcome::Refused ? tallies[o].refused
             : outcome == Outcome::Late    ? tallies[o].late
                                           : tallies[o].closed);
          std::this_thread::sleep_for(kOwnerPause);
        }
      });
    }
    for (auto& t : owners) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long strangersMade = made - madeBefore;
    done = true;
    for (auto& t : threads) t.join();
    server.reset();

    state.counters["bound"] = static_cast<double>(bound);
    long refused = 0, closed = 0, late = 0;
    for (std::size_t o = 0; o < std::size(kOwners); ++o) {
      const std::string n = std::to_string(kOwners[o]);
      state.counters["answered_" + n] = static_cast<double>(tallies[o].answered);
      state.counters["tries_" + n] = static_cast<double>(tallies[o].tries);
      state.counters["share_" + n] =
          tallies[o].tries ? static_cast<double>(tallies[o].answered) / static_cast<double>(tallies[o].tries) : 0;
      refused += tallies[o].refused;
      closed += tallies[o].closed;
      late += tallies[o].late;
    }
    state.counters["refused"] = static_cast<double>(refused);
    state.counters["closed"] = static_cast<double>(closed);
    state.counters["late"] = static_cast<double>(late);
    state.counters["strangers_per_s"] = static_cast<double>(strangersMade) / seconds;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<rlim_t> limits = {20000, 448};
  std::string setups = "silent,closing";
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view flag) -> const char* {
      if (arg == flag && i + 1 < argc) return argv[++i];
      if (arg.starts_with(std::string(flag) + "=")) return argv[i] + flag.size() + 1;
      return nullptr;
    };
    if (const char* server = value("--server")) {
      const std::string spec = server;
      const auto equals = spec.find('=');
      gServers.emplace_back(equals == std::string::npos ? spec : spec.substr(0, equals),
                            equals == std::string::npos ? spec : spec.substr(equals + 1));
    } else if (const char* list = value("--limits")) {
      limits.clear();
      for (const char* p = list; *p;) {
        limits.push_back(std::strtoul(p, const_cast<char**>(&p), 10));
        if (*p == ',') ++p;
      }
    } else if (const char* config = value("--config")) {
      gConfig = config;
    } else if (const char* list = value("--setups")) {
      setups = list;
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (gServers.empty()) gServers.emplace_back("this", HESHA_CITYSIM_PROGRAM);
  hesha::bench::raiseFileLimit();

  auto config = platform::store::readPlist(gConfig);
  if (!config || !config->is_object()) {
    std::fprintf(stderr, "bench_owner_at_bound: cannot read %s\n", gConfig.c_str());
    return 1;
  }
  const std::string form = "loginName=hesha&password=" + platform::crypto::md5Hex("hesha2024");
  gLogin = "POST " + citysim::basePath(platform::base::textOf(*config, "HttpServerUserAddr")) +
           platform::base::textOf(*config, "Hesha_User_Login") +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(form.size()) + "\r\n\r\n" + form;

  const std::string geo = citysim::basePath(platform::base::textOf(*config, "HttpServerGeoAddr"));
  const std::string key = platform::base::textOf(*config, "MapSdk_Formal_Key");
  const std::string route = "GET " + geo +
                            "route/walking?origin=120.1572,30.2690&destination=120.1528,30.2772&key=" + key +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::string routes;
  for (int i = 0; i < 50; ++i) routes += route;
  const Setup known[] = {
      {"silent", 600, 2, 10s, ""},
      {"closing", 2000, 4, 3s, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"},
      {"one-address", 600, 2, 10s, "", 0, true},
      {"unread", 200, 2, 15s,
       "GET " + geo + "offline/package?code=hesha&key=" + key + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 4096},
      {"flood", 600, 2, 10s, routes},
  };
  for (std::size_t at = 0; at <= setups.size();) {
    const std::size_t comma = std::min(setups.find(',', at), setups.size());
    const std::string name = setups.substr(at, comma - at);
    at = comma + 1;
    auto setup = std::find_if(std::begin(known), std::end(known), [&](const Setup& s) { return s.name == name; });
    if (setup == std::end(known)) {
      std::fprintf(stderr, "bench_owner_at_bound: no setup %s\n", name.c_str());
      return 2;
    }
    gSetups.push_back(*setup);
  }

  // Each setup and limit on every server in turn, so that they run side by side.
  for (const Setup& setup : gSetups) {
    for (rlim_t limit : limits) {
      for (const auto& [name, program] : gServers) {
        const std::string label = "BM_OwnerAtBound/" + setup.name + "/files:" + std::to_string(limit) + "/" + name;
        benchmark::RegisterBenchmark(label.c_str(), BM_OwnerAtBound, setup, limit, program)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
