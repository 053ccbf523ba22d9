// The stand-in server's HTTP layer at its default bound (2,048 connections)
// while three strangers keep opening and closing connections from ever new
// loopback addresses (127.x.y.z); beside them one client asks on a
// kept-alive connection, as the app does. The bound is full from the start:
// 2,048 idle connections from as many addresses, so that every stranger
// takes an idle place. Arg: what the strangers do (0: nothing, the client
// alone beside the full bound; 1: a fresh address for every connection,
// closed a hundred at a time, no request; 2: an address for a hundred
// connections, three open at once, each asking once, the oldest hung up as
// the next comes, so that a newcomer is often given a connection its
// client is hanging up at that moment). Each run lasts ten seconds.
//
// The server runs in a child process, so that a server that dies is a
// figure rather than the end of the run. Counters: alive (1: the server
// lived through the run and answers a newcomer after it; 0: it did not),
// died_after_s and signal (when and how it died), requests_per_s and p50_ms,
// p99_ms, max_ms of the client's requests, failed (its requests without a
// 200), churned and churned_per_s (the strangers' connections),
// server_peak_mb (the server's peak resident memory).
//
//   bench_connection_churn [benchmark flags]
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback.h"
#include "server/http_server.h"
#include "server/router.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRun = std::chrono::seconds(10);
constexpr std::size_t kBatch = 100;

// 127.0.0.0/8 past 127.0.0.255: address n of the loopback network (host order).
std::uint32_t loopback(std::uint32_t n) { return INADDR_LOOPBACK + 256 + n; }

// The strangers' and the filling connections: no wait on them lasts past five seconds.
int connectFrom(int port, std::uint32_t from) { return hesha::bench::connectFrom(port, from, 5); }

// The status of the one reply to `request` sent on fd; 0 without one.
int ask(int fd, const std::string& request) {
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return 0;
  char head[12];
  std::size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::recv(fd, head + got, sizeof head - got, 0);
    if (n <= 0) return 0;
    got += static_cast<std::size_t>(n);
  }
  return std::atoi(std::string(head + 9, 3).c_str());
}

// The server in a child process, on the default bound.
struct Child {
  pid_t pid = -1;
  int port = 0;
  int stop = -1;  // closed: the server stops and the child ends
};

Child startServer() {
  int portPipe[2], stopPipe[2];
  if (::pipe(portPipe) != 0 || ::pipe(stopPipe) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(portPipe[0]);
    ::close(stopPipe[1]);
    hesha::bench::raiseFileLimit();
    auto http = citysim::HttpServer::listen(
        0,
        [](const citysim::RawRequest&) {
          return citysim::Reply::json(platform::base::Record::object({{"success", true}}));
        },
        10);
    const int port = http ? http->port() : 0;
    if (::write(portPipe[1], &port, sizeof port) != sizeof port) ::_exit(1);
    char byte;
    while (::read(stopPipe[0], &byte, 1) > 0) {
    }
    http.reset();
    ::_exit(0);
  }
  ::close(portPipe[1]);
  ::close(stopPipe[0]);
  Child child{pid, 0, stopPipe[1]};
  if (::read(portPipe[0], &child.port, sizeof child.port) != sizeof child.port) child.port = 0;
  ::close(portPipe[0]);
  return child;
}

// The child's peak resident memory in MB; 0 once it has gone.
double peakMB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// What the strangers do: nothing; open connections from a fresh address each
// and close them a hundred at a time, without a request; or, from an
// address for a hundred connections, keep three open, each asking once, and
// hang up the oldest as the next comes.
enum class Churn { None, Bare, Asking };
constexpr int kStrangers = 3;

void BM_ClientBesideChurn(benchmark::State& state) {
  const auto style = static_cast<Churn>(state.range(0));
  hesha::bench::raiseFileLimit();
  for (auto _ : state) {
    Child server = startServer();
    if (server.port == 0) {
      state.SkipWithError("the server does not start");
      return;
    }
    // The whole bound, idle, from as many addresses; the last one's answer
    // tells that the server has taken them all on.
    std::vector<int> held;
    for (std::uint32_t i = 0; i < citysim::kMaxConnections; ++i)
      if (int fd = connectFrom(server.port, loopback(i)); fd >= 0) held.push_back(fd);
    const std::string request = "GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const int last = connectFrom(server.port, loopback(citysim::kMaxConnections));
    ask(last, request);
    ::close(last);

    const auto start = Clock::now(), until = start + kRun;
    std::atomic<bool> done{false};
    std::atomic<long> churned{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < (style == Churn::None ? 0 : kStrangers); ++t) {
      threads.emplace_back([&, t] {
        const std::uint32_t base = static_cast<std::uint32_t>(16 + t) << 16;
        std::deque<int> open;
        auto hangUp = [](int fd, bool reset) {
          if (reset) {
            linger now{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
          }
          ::close(fd);
        };
        for (std::uint32_t next = 0; !done; ++next) {
          if (style == Churn::Bare) {
            // A fresh address for every connection, a hundred at a time.
            if (int fd = connectFrom(server.port, loopback(base + next % 65000)); fd >= 0) open.push_back(fd);
            if (open.size() < kBatch) continue;
          } else {
            // An address for a hundred connections; each asks once, and the
            // oldest of three hangs up as the next comes.
            if (open.size() == 3) {
              hangUp(open.front(), next % 2);
              open.pop_front();
            }
            if (int fd = connectFrom(server.port, loopback(base + next / 100 % 65000)); fd >= 0) {
              open.push_back(fd);
              ask(fd, request);
            }
            ++churned;
            continue;
          }
          churned += static_cast<long>(open.size());
          for (std::size_t i = 0; i < open.size(); ++i) hangUp(open[i], i % 2);
          open.clear();
        }
        for (int fd : open) ::close(fd);
      });
    }
    std::vector<double> latencies;
    long failed = 0;
    threads.emplace_back([&] {
      httplib::Client client("127.0.0.1", server.port);
      client.set_keep_alive(true);
      client.set_connection_timeout(2);
      client.set_read_timeout(5);
      while (!done) {
        const auto sent = Clock::now();
        auto reply = client.Get("/json");
        if (reply && reply->status == 200)
          latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        else
          ++failed;
      }
    });
    // The server's death ends the run at once.
    int status = 0;
    double diedAfter = 0;
    bool died = false;
    while (Clock::now() < until && !died) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (::waitpid(server.pid, &status, WNOHANG) == server.pid) {
        died = true;
        diedAfter = std::chrono::duration<double>(Clock::now() - start).count();
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    for (auto& t : threads) t.join();
    const double peak = died ? 0 : peakMB(server.pid);

    bool alive = !died;
    if (alive) {
      const int after = connectFrom(server.port, loopback(200000));
      alive = after >= 0 && ask(after, request) == 200;
      if (after >= 0) ::close(after);
    }
    for (int fd : held) ::close(fd);
    ::close(server.stop);
    if (!died) ::waitpid(server.pid, &status, 0);

    state.counters["alive"] = alive;
    state.counters["died_after_s"] = diedAfter;
    if (died && WIFSIGNALED(status)) state.counters["signal"] = WTERMSIG(status);
    state.counters["requests_per_s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p50_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = percentile(latencies, 1.0);
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["churned"] = static_cast<double>(churned);
    state.counters["churned_per_s"] = static_cast<double>(churned) / seconds;
    state.counters["server_peak_mb"] = peak;
  }
}
BENCHMARK(BM_ClientBesideChurn)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
