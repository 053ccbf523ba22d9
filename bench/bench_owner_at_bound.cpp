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
//   reading  600 strangers a second, each asking for the places within
//            2 km at once and again every 250 ms on its kept-alive
//            connection, reading every answer, holding it 10 s (closed by
//            the server, it holds its end all the same): every place they
//            hold is within its chance
//   places   600 strangers a second, each sending one search of the city
//            package's places within 50 km (the geographic service's
//            poi/around) and reading none, holding it 10 s
//   download as silent, but each owner's try is a download of the city
//            package (answered: its head said 200, the download began)
//   slow-reader  as silent, and a reader (127.0.0.20) whose download of the
//            20 MB package began 2 s before the strangers came takes 64 KB
//            of it every 500 ms, as a weak mobile link does; if it is cut
//            it resumes with Range at once
//
// The server takes its bound from its file limit (its limit less 192, at
// most 2,048), so each setup runs under each file limit given: 20,000 gives
// the whole 2,048, 448 gives 256. A run fills the bound first (its bound's
// worth of strangers and two seconds more), then measures for ten seconds.
// Counters: bound; per owner address (3, 8, 13) answered_N (answered with
// anything but 503) and tries_N, and share_N = answered_N / tries_N;
// refused (503s), closed (closed unanswered), late (no answer within 5 s,
// the connection still open) and unconnected (no connection within 5 s: the
// listen queue) over all
// owners; strangers_per_s, the rate the strangers reached; wait_ms_p50 and
// wait_ms_max, of the owners' answered tries, from connecting to the
// answer's status line, less the owner's own delay before asking; and
// server_cpu, the server's processor time over the measured seconds (1: one
// core all the time). slow-reader adds reader_kb (what the reader took from
// the strangers' coming to the run's end, while its download was not cut),
// reader_cut (1: the server closed its download), cut_after_s (from the
// strangers' coming) and resume (the status its Range resume was answered
// with; 0: none).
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
#include <netinet/tcp.h>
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
#include <tuple>
#include <utility>
#include <vector>

#include "bench/loopback.h"
#include "bench/proc_status.h"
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
std::string gLogin;    // the owner's request, whole
std::string gPackage;  // a request for 禾沙's package, whole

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
  // The strangers read what comes, and ask again this often on their
  // kept-alive connections (0: once).
  bool reads = false;
  Clock::duration asksEvery{0};
  // The owner's request (empty: its login).
  std::string ownerAsks{};
  // A slow reader downloads the package beside the strangers.
  bool slowReader = false;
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

// What reading strangers hold: each connection until when, and when it asks next.
struct Held {
  Clock::time_point until;
  int fd;
  Clock::time_point nextAsk;
};

// Reading strangers read what has come and ask again when their time comes;
// one the server has closed stops reading but holds its end until its time
// is up, as a client's pool keeps a connection it has not looked at. Waits
// `wait` at most.
void readAndAsk(const Setup& setup, std::deque<Held>& held, Clock::duration wait) {
  std::vector<pollfd> polls;
  polls.reserve(held.size());
  // Negative: a connection the server has closed, which poll passes over.
  for (const auto& h : held) polls.push_back({h.fd, POLLIN, 0});
  const int ready = ::poll(polls.data(), polls.size(),
                           static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()));
  char sink[16384];
  const auto now = Clock::now();
  for (std::size_t i = 0; i < held.size(); ++i) {
    auto& h = held[i];
    if (h.fd < 0) continue;
    if (ready > 0 && (polls[i].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = ::recv(h.fd, sink, sizeof sink, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        h.fd = ~h.fd;
        continue;
      }
    }
    if (setup.asksEvery > Clock::duration::zero() && now >= h.nextAsk) {
      (void)!::send(h.fd, setup.sends.data(), setup.sends.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      h.nextAsk = now + setup.asksEvery;
    }
  }
}

// One stranger thread: `perSecond` connections a second on a schedule, each
// held `hold`, until `done`.
void strangers(const Setup& setup, int port, const std::atomic<bool>& done, std::atomic<long>& made) {
  const auto every = std::chrono::duration_cast<Clock::duration>(1s) / (setup.perSecond / setup.threads);
  std::deque<Held> held;
  auto next = Clock::now();
  // Waits a moment: reading strangers read meanwhile.
  auto pause = [&](Clock::duration wait) {
    if (setup.reads) return readAndAsk(setup, held, wait);
    std::this_thread::sleep_for(wait);
  };
  while (!done) {
    const auto now = Clock::now();
    while (!held.empty() && held.front().until <= now) {
      ::close(held.front().fd < 0 ? ~held.front().fd : held.front().fd);
      held.pop_front();
    }
    if (setup.total > 0 && made >= setup.total) {
      pause(5ms);
      continue;
    }
    if (now < next) {
      pause(std::min<Clock::duration>(next - now, 5ms));
      continue;
    }
    next += every;
    // Far behind (a slow connect): start the schedule again rather than burst.
    if (now - next > 1s) next = now;
    const int fd = hesha::bench::connectFrom(port, strangerAddress(setup), 1, setup.receiveBuffer);
    if (fd < 0) continue;
    ++made;
    if (!setup.sends.empty()) (void)!::send(fd, setup.sends.data(), setup.sends.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    held.push_back({now + setup.hold, fd, now + setup.asksEvery});
  }
  for (const auto& h : held) ::close(h.fd < 0 ? ~h.fd : h.fd);
}

// Whether the server listening on `port` still holds open its end of the
// connection from the loopback port `peer`: once it has closed it, what it
// had sent may still be on its way for a long while, so the reader alone
// would see the cut late.
bool serverHolds(int port, std::uint16_t peer) {
  bool holds = false;
  hesha::bench::eachSocketOn(port, 1u << TCP_ESTABLISHED, [&](const inet_diag_msg& socket) {
    holds = holds || ntohs(socket.id.idiag_dport) == peer;
  });
  return holds;
}

// The slow reader: downloads `ask` from 127.0.0.20, taking 64 KB every
// 500 ms until `done`. Its receive buffer is 1 MiB, so that the server's
// send buffer grows as far as it may, as on a long fast link that the phone
// drains slowly. Once the server has closed its end (cut), it asks at once
// for the rest with Range, as a download manager does (its answer's status
// in `resume`), and reads on if answered. took: what it took while its
// download was not cut, once counting; cutAt: when it was cut.
struct SlowReading {
  std::atomic<long> took{0};
  std::atomic<bool> counting{false};
  std::optional<Clock::time_point> cutAt;
  int resume = 0;
};
void slowReader(const std::string& ask, int port, const std::atomic<bool>& done, SlowReading& reading) {
  constexpr std::uint32_t kFrom = INADDR_LOOPBACK + 19;  // 127.0.0.20
  long offset = 0;                                       // of the body, taken so far
  auto open = [&](const std::string& request) {
    const int fd = hesha::bench::connectFrom(port, kFrom, 5, 1 << 20);
    if (fd < 0) return std::pair{-1, 0};
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    // The head, byte by byte, so that nothing of the body is taken with it.
    std::string head;
    char byte;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &byte, 1, 0) == 1) head.push_back(byte);
    const int status = head.starts_with("HTTP/1.1 ") ? std::atoi(head.c_str() + 9) : 0;
    return std::pair{fd, status};
  };
  auto localPort = [](int fd) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    return ntohs(local.sin_port);
  };
  auto [fd, status] = open(ask);
  if (status != 200) {
    if (fd >= 0) ::close(fd);
    return;
  }
  std::vector<char> chunk(64 * 1024);
  auto next = Clock::now();
  while (!done && fd >= 0) {
    std::this_thread::sleep_until(next);
    next += 500ms;
    if (!serverHolds(port, localPort(fd))) {
      ::close(fd);
      fd = -1;
      if (reading.cutAt) break;
      reading.cutAt = Clock::now();
      std::string range = ask;
      range.insert(range.size() - 2, "Range: bytes=" + std::to_string(offset) + "-\r\n");
      std::tie(fd, reading.resume) = open(range);
      if (reading.resume != 206 && fd >= 0) {
        ::close(fd);
        fd = -1;
      }
      continue;
    }
    std::size_t got = 0;
    while (got < chunk.size()) {
      const ssize_t n = ::recv(fd, chunk.data() + got, chunk.size() - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    offset += static_cast<long>(got);
    if (reading.counting) reading.took += static_cast<long>(got);
  }
  if (fd >= 0) ::close(fd);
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

enum class Outcome { Answered, Refused, Closed, Late, Unconnected };

// One owner's try: connect, wait as a real network would, ask, read the
// status; waited: from connecting to the status, less the owner's delay.
Outcome ownerTry(const Setup& setup, int port, std::uint32_t from, Clock::duration& waited) {
  const auto begun = Clock::now();
  const int fd = hesha::bench::connectFrom(port, from, kOwnerWaitSeconds);
  if (fd < 0) return Outcome::Unconnected;
  int stranger = -1;
  if (setup.strangerAfterOwner > Clock::duration::zero()) {
    std::this_thread::sleep_for(setup.strangerAfterOwner);
    stranger = hesha::bench::connectFrom(port, strangerAddress(setup), 1);
  }
  std::this_thread::sleep_for(setup.ownerDelay - setup.strangerAfterOwner);
  Outcome outcome = Outcome::Closed;
  const std::string& ask = setup.ownerAsks.empty() ? gLogin : setup.ownerAsks;
  if (::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size())) {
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
  const std::string text = hesha::bench::procText("/proc/" + std::to_string(pid) + "/stat");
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
    SlowReading reading;
    if (setup.slowReader) {
      threads.emplace_back([&] { slowReader(gPackage, server->port(), done, reading); });
      // Its download has gone on a while when the strangers come.
      std::this_thread::sleep_for(2s);
      reading.counting = true;
    }
    const auto strangersFrom = Clock::now();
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
      const double strangersAtOnce = static_cast<double>(
          setup.total > 0 ? std::min<long>(setup.total, static_cast<long>(bound)) : static_cast<long>(bound));
      std::this_thread::sleep_for(std::chrono::duration<double>(strangersAtOnce / setup.perSecond) + 2s);
    }

    const long madeBefore = made;
    const auto start = Clock::now();
    const double cpuBefore = cpuSeconds(server->pid());
    struct Tally {
      long tries = 0, answered = 0, refused = 0, closed = 0, late = 0, unconnected = 0;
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
          ++(outcome == Outcome::Answered      ? tallies[o].answered
             : outcome == Outcome::Refused     ? tallies[o].refused
             : outcome == Outcome::Late        ? tallies[o].late
             : outcome == Outcome::Unconnected ? tallies[o].unconnected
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
    if (setup.slowReader) {
      state.counters["reader_kb"] = static_cast<double>(reading.took) / 1024;
      state.counters["reader_cut"] = reading.cutAt ? 1 : 0;
      state.counters["cut_after_s"] =
          reading.cutAt ? std::chrono::duration<double>(*reading.cutAt - strangersFrom).count() : -1;
      state.counters["resume"] = reading.resume;
    }
    long refused = 0, closed = 0, late = 0, unconnected = 0;
    for (std::size_t o = 0; o < ownerCount; ++o) {
      const std::string n = std::to_string(kOwners[o]);
      state.counters["answered_" + n] = static_cast<double>(tallies[o].answered);
      state.counters["tries_" + n] = static_cast<double>(tallies[o].tries);
      state.counters["share_" + n] =
          tallies[o].tries ? static_cast<double>(tallies[o].answered) / static_cast<double>(tallies[o].tries) : 0;
      refused += tallies[o].refused;
      closed += tallies[o].closed;
      late += tallies[o].late;
      unconnected += tallies[o].unconnected;
    }
    state.counters["refused"] = static_cast<double>(refused);
    state.counters["closed"] = static_cast<double>(closed);
    state.counters["late"] = static_cast<double>(late);
    state.counters["unconnected"] = static_cast<double>(unconnected);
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
  gPackage = package;
  Setup downloads{"downloads", 400, 2, 60s, package, 4096};
  downloads.total = 800;
  downloads.bigPackage = true;
  Setup busy{"busy", 1, 1, 0s, ""};
  busy.busy = true;
  busy.ownerDelay = 200ms;
  busy.strangerAfterOwner = 100ms;
  const std::string search =
      "GET " + lbs +
      "?key=b3f1c7e29a4d4e0f8c6a5d2e1f7b9c30&tableid=100233&center=120.155,30.274&radius=50000&limit=100"
      " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  Setup reading{"reading", 600, 2, 10s,
                "GET " + lbs +
                    "?key=b3f1c7e29a4d4e0f8c6a5d2e1f7b9c30&tableid=100233&center=120.155,30.274&radius=2000"
                    "&limit=10 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"};
  reading.reads = true;
  reading.asksEvery = 250ms;
  Setup download{"download", 600, 2, 10s, ""};
  download.ownerAsks = package;
  Setup slow{"slow-reader", 600, 2, 10s, ""};
  slow.slowReader = true;
  slow.bigPackage = true;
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
      {"search", 600, 2, 10s, search},
      {"places", 600, 2, 10s,
       "GET " + geo + "poi/around?location=120.155,30.274&radius=50000&offset=50&key=" + key +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
      reading,
      download,
      slow,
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
