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
//   downloads  800 strangers in all, 400 a second, each asking for the city
//            package with a 4 KiB receive buffer and reading none of it,
//            holding it to the end; the package is 20 MB, as a real city's
//            is (the server's own folder of packages, copied, with 禾沙's
//            grown to that size once the server has read it), so that no
//            download ends in the kernel's buffers and each holds its file
//   downloading  100 strangers a second, each asking for the city package
//            as unread does, holding it 15 s
//   busy     kept-alive clients from as many addresses fill the bound less
//            the owner's place, each asking every 100 ms and reading its
//            answers; one owner (127.0.0.3) asks 200 ms after connecting,
//            and a stranger connects (and says nothing) 100 ms after it
//   search   600 strangers a second, each sending one search of the places
//            within 50 km (some milliseconds of work) and reading none,
//            holding it 10 s
//
// The server takes its bound from its file limit (its limit less 192, at
// most 2,048), so each setup runs under each file limit given: 20,000 gives
// the whole 2,048, 448 gives 256. A run fills the bound first (its bound's
// worth of strangers and two seconds more), then measures for ten seconds.
// Counters: bound; per owner address (3, 8, 13) answered_N (answered with
// anything but 503) and tries_N, and share_N = answered_N / tries_N;
// refused (503s), closed (closed unanswered) and late (no answer within
// 5 s, the connection still open) over all
// owners; strangers_per_s, the rate the strangers reached; wait_ms_p50 and
// wait_ms_max, of the owners' answered tries, from connecting to the
// answer's status line, less the owner's own delay before asking; and
// server_cpu, the server's processor time over the measured seconds (1: one
// core all the time).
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
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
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
  long total = 0;  // strangers in all, over every thread; 0: as many as the rate makes
  bool bigPackage = false;
  // Kept-alive clients asking every 100 ms instead of strangers, and the
  // owner's delay and the stranger that connects as it waits.
  bool busy = false;
  Clock::duration ownerDelay = kOwnerDelay;
  Clock::duration strangerAfterOwner{0};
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
    if (setup.total > 0 && made >= setup.total) {
      std::this_thread::sleep_for(5ms);
      continue;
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

// Kept-alive clients from as many addresses (127.2.x.y), each asking every
// 100 ms on its connection and reading every answer, until `done`; one
// whose connection the server closes connects again.
void busyClients(int count, int port, const std::atomic<bool>& done, std::atomic<int>& connected) {
  const std::string ask = "GET /busy HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  struct Client {
    std::uint32_t from;
    int fd = -1;
    Clock::time_point next;
  };
  std::vector<Client> clients(static_cast<std::size_t>(count));
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    auto& c = clients[static_cast<std::size_t>(i)];
    c.from = INADDR_LOOPBACK + (2u << 16) + static_cast<std::uint32_t>(i + 1);
    c.fd = hesha::bench::connectFrom(port, c.from, 1);
    c.next = start + 100ms * i / count;
    connected += c.fd >= 0;
  }
  std::vector<pollfd> polls(clients.size());
  char sink[4096];
  while (!done) {
    const auto now = Clock::now();
    for (std::size_t i = 0; i < clients.size(); ++i) {
      auto& c = clients[i];
      if (c.fd < 0) c.fd = hesha::bench::connectFrom(port, c.from, 1);
      if (c.fd >= 0 && now >= c.next) {
        (void)!::send(c.fd, ask.data(), ask.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        c.next += 100ms;
        if (c.next < now) c.next = now + 100ms;
      }
      polls[i] = {c.fd, POLLIN, 0};
    }
    if (::poll(polls.data(), polls.size(), 5) <= 0) continue;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::recv(clients[i].fd, sink, sizeof sink, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        ::close(clients[i].fd);
        clients[i].fd = -1;
      }
    }
  }
  for (auto& c : clients)
    if (c.fd >= 0) ::close(c.fd);
}

enum class Outcome { Answered, Refused, Closed, Late };

// One owner's try: connect, wait as a real network would, ask, read the
// status; waited: from connecting to the status, less the owner's delay.
Outcome ownerTry(const Setup& setup, int port, std::uint32_t from, Clock::duration& waited) {
  const auto begun = Clock::now();
  const int fd = hesha::bench::connectFrom(port, from, kOwnerWaitSeconds);
  if (fd < 0) return Outcome::Closed;
  int stranger = -1;
  if (setup.strangerAfterOwner > Clock::duration::zero()) {
    std::this_thread::sleep_for(setup.strangerAfterOwner);
    stranger = hesha::bench::connectFrom(port, strangerAddress(setup), 1);
  }
  std::this_thread::sleep_for(setup.ownerDelay - setup.strangerAfterOwner);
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
  waited = Clock::now() - begun - setup.ownerDelay;
  ::close(fd);
  if (stranger >= 0) ::close(stranger);
  return outcome;
}

// The processor time a process has used so far, in seconds; 0 once it has gone.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
  for (int i = 0; i < 11 && fields >> field; ++i) {
  }
  fields >> user >> system;
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void BM_OwnerAtBound(benchmark::State& state, const Setup& setup, rlim_t fileLimit, const std::string& program) {
  for (auto _ : state) {
    DataFolder data, maps;
    std::vector<std::string> args{"--config", gConfig, "--data", data.path.string()};
    if (setup.bigPackage) {
      // The program's own packages (build/.../server/hesha-citysim beside build/.../generated/citysim-maps).
      const auto own = std::filesystem::path(program).parent_path().parent_path() / "generated" / "citysim-maps";
      std::error_code ec;
      std::filesystem::copy(own, maps.path, std::filesystem::copy_options::recursive, ec);
      if (ec) {
        state.SkipWithError("no packages beside the server program");
        return;
      }
      args.insert(args.end(), {"--maps", maps.path.string()});
    }
    std::optional<hesha::bench::ServerProcess> server;
    server.emplace(program, args, hesha::bench::ServerOptions{fileLimit, true});
    if (server->port() == 0) {
      state.SkipWithError("the server does not start");
      return;
    }
    if (setup.bigPackage) {
      // Served from its path as each download opens it.
      const auto grown = maps.path / "grown";
      std::filesystem::copy_file(maps.path / "hesha.citypack", grown);
      std::filesystem::resize_file(grown, 20u << 20);
      std::filesystem::rename(grown, maps.path / "hesha.citypack");
    }
    const std::size_t bound = std::min<std::size_t>(2048, fileLimit > 192 ? fileLimit - 192 : 1);
    std::atomic<bool> done{false};
    std::atomic<long> made{0};
    std::atomic<int> busyConnected{0};
    std::vector<std::thread> threads;
    // The busy setup has one owner, in the one place the busy clients leave.
    const std::size_t ownerCount = setup.busy ? 1 : std::size(kOwners);
    if (setup.busy) {
      const int count = static_cast<int>(bound) - static_cast<int>(ownerCount);
      threads.emplace_back([&, count] { busyClients(count, server->port(), done, busyConnected); });
      std::this_thread::sleep_for(2s);
    } else {
      for (int t = 0; t < setup.threads; ++t)
        threads.emplace_back([&] { strangers(setup, server->port(), done, made); });
      // The bound full of strangers, and a moment more.
      const double strangersAtOnce =
          static_cast<double>(setup.total > 0 ? std::min<long>(setup.total, static_cast<long>(bound))
                                              : static_cast<long>(bound));
      std::this_thread::sleep_for(std::chrono::duration<double>(strangersAtOnce / setup.perSecond) + 2s);
    }

    const long madeBefore = made;
    const auto start = Clock::now();
    const double cpuBefore = cpuSeconds(server->pid());
    struct Tally {
      long tries = 0, answered = 0, refused = 0, closed = 0, late = 0;
      std::vector<double> waits;  // ms, of the answered tries
    };
    std::vector<Tally> tallies(ownerCount);
    std::vector<std::thread> owners;
    for (std::size_t o = 0; o < ownerCount; ++o) {
      owners.emplace_back([&, o] {
        while (Clock::now() - start < kMeasure) {
          Clock::duration waited{};
          const Outcome outcome = ownerTry(setup, server->port(), INADDR_LOOPBACK - 1 + kOwners[o], waited);
          ++tallies[o].tries;
          ++(outcome == Outcome::Answered  ? tallies[o].answered
             : outcome == Outcome::Refused ? tallies[o].refused
             : outcome == Outcome::Late    ? tallies[o].late
                                           : tallies[o].closed);
          if (outcome == Outcome::Answered)
            tallies[o].waits.push_back(std::chrono::duration<double, std::milli>(waited).count());
          std::this_thread::sleep_for(kOwnerPause);
        }
      });
    }
    for (auto& t : owners) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = (cpuSeconds(server->pid()) - cpuBefore) / seconds;
    const long strangersMade = made - madeBefore;
    done = true;
    for (auto& t : threads) t.join();
    server.reset();

    state.counters["bound"] = static_cast<double>(bound);
    state.counters["server_cpu"] = cpu;
    std::vector<double> waits;
    for (const auto& t : tallies) waits.insert(waits.end(), t.waits.begin(), t.waits.end());
    std::sort(waits.begin(), waits.end());
    state.counters["wait_ms_p50"] = waits.empty() ? -1 : waits[waits.size() / 2];
    state.counters["wait_ms_max"] = waits.empty() ? -1 : waits.back();
    if (setup.busy) state.counters["busy_clients"] = busyConnected.load();
    long refused = 0, closed = 0, late = 0;
    for (std::size_t o = 0; o < ownerCount; ++o) {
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
  const std::string lbs = citysim::basePath(platform::base::textOf(*config, "HttpServerMapAddr")) +
                          platform::base::textOf(*config, "HttpSeverMapName");
  const std::string package =
      "GET " + geo + "offline/package?code=hesha&key=" + key + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  Setup downloads{"downloads", 400, 2, 60s, package, 4096};
  downloads.total = 800;
  downloads.bigPackage = true;
  Setup busy{"busy", 1, 1, 0s, ""};
  busy.busy = true;
  busy.ownerDelay = 200ms;
  busy.strangerAfterOwner = 100ms;
  const Setup known[] = {
      {"silent", 600, 2, 10s, ""},
      {"closing", 2000, 4, 3s, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"},
      {"one-address", 600, 2, 10s, "", 0, true},
      {"unread", 200, 2, 15s,
       "GET " + geo + "offline/package?code=hesha&key=" + key + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 4096},
      {"flood", 600, 2, 10s, routes},
      downloads,
      {"downloading", 100, 2, 15s, package, 4096},
      busy,
      {"search", 600, 2, 10s,
       "GET " + lbs + "?key=b3f1c7e29a4d4e0f8c6a5d2e1f7b9c30&tableid=100233&center=120.155,30.274&radius=50000&limit=100"
       " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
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
