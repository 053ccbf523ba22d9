// One account's rows against another account's login, over HTTP, against
// server programs given on the command line, one after the other in one run
// (so that an older build and this one meet the same load on the same
// machine). For each program, two scenarios, each on a fresh data folder:
//
//   filed   the sample account `hesha` grows road favourites for --grow
//           seconds from 8 connections, 80 roads a request (short names
//           with a point, as small as a request can carry them); then its 8
//           connections keep sending 80 roads it keeps for --flood seconds
//           while `xiaoming` logs in over and over on a connection of its own.
//   bound   the worst the bound allows: the same, but 30 roads a request
//           (the most one may carry) with names as long as the body allows,
//           so that the account reaches its bound with the largest rows, and
//           the flood re-sends 30 such roads it keeps.
//
// Printed per scenario: the login's median and p99 alone (before the growth)
// and during the flood, the flood's requests, the road favourites the
// account reached, one Lostra_GetCommonAddress_Query (time and reply bytes)
// and one Hesha_Road_Add of kept roads (time) with nothing else running, and
// the server's resident memory (now and its peak).
//
//   bench_account_rows [--grow S] [--flood S] [SERVER...]   (default: this build's hesha-citysim)
//   e.g. bench_account_rows /work/base-9a78657/build/release/server/hesha-citysim build/release/server/hesha-citysim
//
// Each server runs with `--port 0 --data <fresh folder>` and its own
// defaults (its source tree's configuration, its build's city packages);
// the method paths come from this tree's configuration.
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/server_process.h"
#include "bench/timing.h"
#include "platform/crypto/crypto.h"
#include "platform/store/plist.h"
#include "server/router.h"

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;
using platform::base::Record;

constexpr int kConnections = 8;
constexpr std::size_t kBodyBound = 8192;  // what the server reads of a body

struct Paths {
  std::string login, roadAdd, common, roads;
};

// One app's connection: kept alive, carrying the session cookie it was given.
class Connection {
 public:
  explicit Connection(int port) : http_("127.0.0.1", port) {
    http_.set_keep_alive(true);
    // The head and the body go in two writes: with Nagle's rule the body waits for the server's delayed ack.
    http_.set_tcp_nodelay(true);
    http_.set_read_timeout(120, 0);
    http_.set_write_timeout(120, 0);
  }
  void setCookie(const std::string& cookie) { cookie_ = cookie; }
  // The reply's body (empty on no reply), and the session cookie it set.
  std::string post(const std::string& path, const httplib::Params& params, std::string* setCookie = nullptr) {
    httplib::Headers headers;
    if (!cookie_.empty()) headers.emplace("Cookie", cookie_);
    auto result = http_.Post(path, headers, params);
    if (!result) return {};
    if (setCookie)
      for (auto [it, end] = result->headers.equal_range("Set-Cookie"); it != end; ++it)
        if (it->second.starts_with("HESHASESSION=")) *setCookie = it->second.substr(0, it->second.find(';'));
    return result->body;
  }

 private:
  httplib::Client http_;
  std::string cookie_;
};

httplib::Params loginParams(const char* name, const char* password) {
  return {{"loginName", name},
          {"password", platform::crypto::md5Hex(password)},
          {"platType", "I"},
          {"version", "1.0"},
          {"deviceId", "d41d8cd98f00b204e9800998ecf8427e"},
          {"channelId", ""},
          {"clientUserId", ""}};
}

// One scenario's roads: `count` a request, names made unique by `tag` and
// padded to `nameLength` characters, each with the point it was saved at.
struct Batches {
  int count;
  std::size_t nameLength;
  const char* lat;  // as short as the batch needs them
  const char* lon;
  Record make(const std::string& tag) const {
    Record roads = Record::array();
    for (int i = 0; i < count; ++i) {
      std::string name = tag + "-" + std::to_string(i);
      if (name.size() < nameLength) name.insert(0, nameLength - name.size(), 'R');
      roads.push_back({{"roadName", name}, {"geoLat", lat}, {"geoLon", lon}});
    }
    return roads;
  }
};

std::size_t formBytes(const Record& roads) {
  return httplib::detail::params_to_query_str({{"ROADS_JSON", roads.dump()}}).size();
}

bool added(const std::string& body) {
  Record reply = Record::parse(body, nullptr, false);
  return reply.is_object() && platform::base::isTrueFlag(reply, "success");
}

// The road favourites the session's account keeps, as its list counts them.
long long keptCount(Connection& app, const Paths& paths) {
  Record reply = Record::parse(app.post(paths.roads, {{"page", "1"}, {"rows", "1"}}), nullptr, false);
  if (!reply.is_object() || !reply.contains("dataGridData")) return -1;
  return reply["dataGridData"].value("total", -1LL);
}

std::string summary(const std::vector<double>& ms) {
  char text[96];
  std::snprintf(text, sizeof text, "p50 %8.1f  p99 %8.1f ms (%zu)", percentile(ms, 0.5), percentile(ms, 0.99),
                ms.size());
  return text;
}

// Logs `xiaoming` in over and over until `done`: each login's milliseconds.
std::vector<double> logins(int port, const Paths& paths, const std::atomic<bool>& done, int most = 1 << 30) {
  Connection app(port);
  std::vector<double> ms;
  while (!done && static_cast<int>(ms.size()) < most) {
    const auto start = Clock::now();
    const bool ok = added(app.post(paths.login, loginParams("xiaoming", "walk_2024")));
    if (ok) ms.push_back(msSince(start));
  }
  return ms;
}

void scenario(const char* name, const std::string& program, const Paths& paths, const Batches& batches, double grow,
              double flood) {
  const auto data = std::filesystem::temp_directory_path() / ("bench_account_rows_" + std::to_string(::getpid()));
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data);
  {
    hesha::bench::ServerProcess server(program, {"--data", data.string()});
    if (server.port() == 0) {
      std::printf("  %-6s the server did not start\n", name);
      return;
    }
    const int port = server.port();
    std::atomic<bool> done{false};
    const auto alone = logins(port, paths, done, 50);

    std::string session;
    Connection(port).post(paths.login, loginParams("hesha", "hesha2024"), &session);
    // Growth: new roads from 8 connections until the time is up; where the
    // server refuses a batch (past its bound), then one road a request until
    // it refuses that too, so that the account stands at its bound.
    std::atomic<long> growRequests{0}, refused{0};
    std::mutex keptMutex;
    std::string keptTag;  // of a batch the account keeps
    std::vector<std::thread> threads;
    const auto growUntil = Clock::now() + std::chrono::duration<double>(grow);
    for (int c = 0; c < kConnections; ++c)
      threads.emplace_back([&, c] {
        Connection app(port);
        app.setCookie(session);
        for (long seq = 0; Clock::now() < growUntil; ++seq) {
          const std::string tag = "g" + std::to_string(c) + "-" + std::to_string(seq);
          const std::string body = app.post(paths.roadAdd, {{"roadType", "D"}, {"ROADS_JSON", batches.make(tag).dump()}});
          ++growRequests;
          if (!added(body)) {
            ++refused;
            continue;
          }
          std::lock_guard guard(keptMutex);
          if (keptTag.empty()) keptTag = tag;
        }
      });
    for (auto& t : threads) t.join();
    threads.clear();
    if (refused > 0) {
      Connection app(port);
      app.setCookie(session);
      const Batches one{1, batches.nameLength, batches.lat, batches.lon};
      for (int n = 0; n < 1000; ++n)
        if (!added(app.post(paths.roadAdd, {{"roadType", "D"}, {"ROADS_JSON", one.make("t" + std::to_string(n)).dump()}})))
          break;
    }

    // The flood: roads it keeps, over and over, beside the other account's logins.
    const Record keptRoads = batches.make(keptTag.empty() ? "g0-0" : keptTag);
    const std::string keptJson = keptRoads.dump();
    std::atomic<long> floodRequests{0};
    for (int c = 0; c < kConnections; ++c)
      threads.emplace_back([&] {
        Connection app(port);
        app.setCookie(session);
        while (!done) {
          app.post(paths.roadAdd, {{"roadType", "D"}, {"ROADS_JSON", keptJson}});
          ++floodRequests;
        }
      });
    std::vector<double> during;
    std::thread login([&] { during = logins(port, paths, done); });
    std::this_thread::sleep_for(std::chrono::duration<double>(flood));
    done = true;
    for (auto& t : threads) t.join();
    login.join();

    // Each alone, nothing else running, ten times on a connection already open.
    Connection app(port);
    app.setCookie(session);
    std::string common = app.post(paths.common, {});
    std::vector<double> commonMs, addMs;
    for (int i = 0; i < 10; ++i) {
      auto start = Clock::now();
      common = app.post(paths.common, {});
      commonMs.push_back(msSince(start));
      start = Clock::now();
      app.post(paths.roadAdd, {{"roadType", "D"}, {"ROADS_JSON", keptJson}});
      addMs.push_back(msSince(start));
    }

    std::printf("  %-6s login alone      %s\n", name, summary(alone).c_str());
    std::printf("         login in flood   %s   flood requests %ld\n", summary(during).c_str(), floodRequests.load());
    std::printf("         grown to %lld road favourites in %.0f s (%ld requests of %d roads, %zu bytes each, %ld refused)\n",
                keptCount(app, paths), grow, growRequests.load(), batches.count, formBytes(keptRoads), refused.load());
    std::printf("         common addresses %8.1f ms, %zu bytes   road add (kept) %8.1f ms   (medians of 10)\n",
                percentile(commonMs, 0.5), common.size(), percentile(addMs, 0.5));
    std::printf("         server RSS %.0f MB, peak %.0f MB\n", server.memoryMB("VmRSS"), server.memoryMB("VmHWM"));
  }
  std::filesystem::remove_all(data);
}

double loadAverage() {
  double load = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  double grow = 30, flood = 30;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--grow" || arg == "--flood") && i + 1 < argc)
      (arg == "--grow" ? grow : flood) = std::atof(argv[++i]);
    else if (arg.starts_with("--"))
      std::fprintf(stderr, "bench_account_rows: %s ignored\n", arg.c_str());  // Google Benchmark's flags
    else
      programs.push_back(arg);
  }
  // Without a program: this build's own (as ./hesha bench runs it).
  if (programs.empty()) programs.push_back(HESHA_CITYSIM_PROGRAM);
  auto config = platform::store::readPlist(std::filesystem::path(HESHA_RESOURCES_DIR) / "LocalCfg.plist");
  if (!config) {
    std::fprintf(stderr, "bench_account_rows: no configuration\n");
    return 1;
  }
  citysim::Router router(*config);
  const Paths paths{router.pathOf("Hesha_User_Login").value_or("/"), router.pathOf("Hesha_Road_Add").value_or("/"),
                    router.pathOf("Lostra_GetCommonAddress_Query").value_or("/"),
                    router.pathOf("Hesha_Road_Query").value_or("/")};

  // As the report filed it: short names, 80 roads a request. The worst the
  // bound allows: 30 roads a request, named as long as the body takes.
  const Batches filed{80, 0, "30.3", "120.2"};
  Batches bound{30, 1, "30.274100", "120.165200"};
  while (formBytes(Batches{bound.count, bound.nameLength + 1, bound.lat, bound.lon}.make("g7-99999")) <
         kBodyBound - 200)
    ++bound.nameLength;
  if (formBytes(filed.make("g7-99999")) >= kBodyBound - 100) {
    std::fprintf(stderr, "bench_account_rows: the filed batch passes the body bound\n");
    return 1;
  }

  for (const auto& program : programs) {
    std::printf("%s  (load average %.1f)\n", program.c_str(), loadAverage());
    scenario("filed", program, paths, filed, grow, flood);
    scenario("bound", program, paths, bound, grow, flood);
  }
  return 0;
}
