// Place searches side by side on the stand-in server: clients on kept-alive
// connections, each from a loopback address of its own, ask for the places
// within 50 km of 禾沙's centre (poi/around, radius 50000: every place of the
// city, the dearest place search there is) as fast as they are answered, 1, 4
// and 8 at once. The server serves the build's city packages with 禾沙's
// replaced by one of real size: 禾沙 shaped as a real city and cut as dense as
// 25,000 street nodes (hesha-citygen --shape real --size 25000). Each server
// given meets each count in turn, round after round, so that all see the same
// machine.
//
// Per server and count, medians over the rounds: searches a second over all
// clients; the server's processor time a second (cpu: cores busy) and its
// runnable time a second (runnable: cores it would have used, its time on a
// processor plus its time waiting for one, which a loaded machine cannot take
// away: threads asleep on a lock are neither); the processor milliseconds a
// search costs. Then each server's memory after its searches: resident
// (VmRSS), its anonymous and file-backed parts, and its peak (VmHWM). The
// machine's load average is printed at the start and the end.
//
//   bench_geo_readers [--server NAME=PATH]... [--dir DIR] [--search places|map] [--seconds S] [--rounds R]
//
// --search map asks instead the map-cloud search of the overload setup of
// bench_owner_at_bound (the service points within 50 km of the same centre),
// which reads the server's store and its sample city, no package.
//
// Without --server it runs this build's hesha-citysim. DIR keeps the real-sized
// package (and its map) between runs (default: a folder in the temporary
// directory, removed at the end). For example, this build beside another:
//   bench_geo_readers --server new=build/release/server/hesha-citysim
//       --server base=../base/build/release/server/hesha-citysim
#include <fmt/core.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback.h"
#include "bench/server_process.h"
#include "platform/store/plist.h"
#include "server/citydata/city.h"
#include "server/citysim.h"
#include "tools/citygen/shape.h"
#include "tools/citypack/citypack.h"

namespace fs = std::filesystem;

namespace {

constexpr int kClientCounts[] = {1, 4, 8};
constexpr int kRealNodes = 25000;

// A kept-alive client: sends the request, reads the whole reply, again, until told to stop or
// after `most` replies; answers how many replies were a place search answered.
long askUntil(int port, std::uint32_t from, const std::string& request, const std::atomic<bool>& stop, long most = -1,
              int waitSeconds = 30) {
  long answered = 0, replies = 0;
  int fd = -1;
  std::string buffer;
  while (!stop && replies != most) {
    ++replies;
    if (fd < 0 && (fd = hesha::bench::connectFrom(port, from, waitSeconds)) < 0) return answered;
    bool whole = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    buffer.clear();
    std::size_t headEnd = std::string::npos, length = 0;
    while (whole) {
      char chunk[65536];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        whole = false;
        break;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
      if (headEnd == std::string::npos && (headEnd = buffer.find("\r\n\r\n")) != std::string::npos) {
        const auto at = buffer.find("Content-Length:");
        length = at < headEnd ? std::strtoul(buffer.c_str() + at + 15, nullptr, 10) : 0;
      }
      if (headEnd != std::string::npos && buffer.size() >= headEnd + 4 + length) break;
    }
    if (whole && buffer.starts_with("HTTP/1.1 200") && buffer.find("\"status\":1", headEnd) != std::string::npos)
      ++answered;
    if (!whole || buffer.find("Connection: close") < headEnd) ::close(fd), fd = -1;
  }
  if (fd >= 0) ::close(fd);
  return answered;
}

// Nanoseconds all the process's threads have spent on a processor, and waiting for one.
std::pair<double, double> schedTimes(pid_t pid) {
  double onCpu = 0, waiting = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(fmt::format("/proc/{}/task", pid), ec)) {
    std::ifstream in(task.path() / "schedstat");
    double run = 0, wait = 0;
    if (in >> run >> wait) onCpu += run, waiting += wait;
  }
  return {onCpu, waiting};
}

double statusMB(pid_t pid, const std::string& name) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(name + ":")) return std::stod(line.substr(name.size() + 1)) / 1024.0;
  return 0;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Round {
  double searches = 0, cpu = 0, runnable = 0, cpuMsPerSearch = 0;
};

Round measure(const hesha::bench::ServerProcess& server, int clients, const std::string& request, double seconds) {
  std::atomic<bool> stop{false};
  std::vector<long> answered(static_cast<std::size_t>(clients), 0);
  const auto [cpu0, wait0] = schedTimes(server.pid());
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      // Each client from an address of its own: the server's turns by address never hold one back.
      answered[static_cast<std::size_t>(c)] =
          askUntil(server.port(), 0x7F000000u + 0x10000u + static_cast<std::uint32_t>(c + 1), request, stop);
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const auto [cpu1, wait1] = schedTimes(server.pid());
  double total = 0;
  for (long a : answered) total += static_cast<double>(a);
  Round r;
  r.searches = total / wall;
  r.cpu = (cpu1 - cpu0) / 1e9 / wall;
  r.runnable = (cpu1 - cpu0 + wait1 - wait0) / 1e9 / wall;
  r.cpuMsPerSearch = total > 0 ? (cpu1 - cpu0) / 1e6 / total : 0;
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> servers;
  fs::path dir;
  std::string search = "places";
  double seconds = 4;
  int rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i], value = argv[i + 1];
    if (arg == "--server" && value.find('=') != std::string::npos) {
      servers.emplace_back(value.substr(0, value.find('=')), value.substr(value.find('=') + 1));
    } else if (arg == "--dir") {
      dir = value;
    } else if (arg == "--search" && (value == "places" || value == "map")) {
      search = value;
    } else if (arg == "--seconds") {
      seconds = std::atof(value.c_str());
    } else if (arg == "--rounds") {
      rounds = std::atoi(value.c_str());
    } else {
      std::fprintf(stderr,
                   "usage: bench_geo_readers [--server NAME=PATH]... [--dir DIR] [--search places|map] [--seconds S] "
                   "[--rounds R]\n");
      return 2;
    }
  }
  if (servers.empty()) servers.emplace_back("this", HESHA_CITYSIM_PROGRAM);
  if (seconds <= 0 || rounds < 1) return 2;
  const bool keep = !dir.empty();
  if (!keep) dir = fs::temp_directory_path() / fmt::format("hesha-bench-geo-readers-{}", ::getpid());
  fs::create_directories(dir);

  // The build's packages, 禾沙's replaced by the real-sized one.
  const fs::path real = dir / fmt::format("real-{}.citypack", kRealNodes);
  if (!fs::exists(real)) {
    const fs::path osm = dir / fmt::format("real-{}.osm", kRealNodes);
    if (!fs::exists(osm))
      std::ofstream(osm, std::ios::binary) << citydata::toOsmXml(citygen::realShaped(1, kRealNodes));
    citypack::buildPackage(osm, real, {"hesha", "禾沙市", "禾江省", 2});
  }
  const fs::path maps = dir / "maps";
  fs::remove_all(maps);
  fs::copy(fs::path(HESHA_GENERATED_DIR) / "citysim-maps", maps, fs::copy_options::recursive);
  fs::copy_file(real, maps / "hesha.citypack", fs::copy_options::overwrite_existing);

  auto config = platform::store::readPlist(fs::path(HESHA_RESOURCES_DIR) / "LocalCfg.plist");
  if (!config) {
    std::fprintf(stderr, "bench_geo_readers: cannot read LocalCfg.plist\n");
    return 1;
  }
  // The map-cloud search of the overload setup (bench_owner_at_bound's "search"): its service points
  // within 50 km, read from the server's sample city rather than a package.
  const std::string request =
      search == "map"
          ? "GET " + citysim::basePath(platform::base::textOf(*config, "HttpServerMapAddr")) +
                platform::base::textOf(*config, "HttpSeverMapName") +
                "?key=b3f1c7e29a4d4e0f8c6a5d2e1f7b9c30&tableid=100233&center=120.155,30.274&radius=50000&limit=100"
                " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
          : "GET " + citysim::basePath(platform::base::textOf(*config, "HttpServerGeoAddr")) +
                "poi/around?location=120.155,30.274&radius=50000&offset=20&key=" +
                platform::base::textOf(*config, "MapSdk_Formal_Key") + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

  hesha::bench::raiseFileLimit();
  std::vector<std::unique_ptr<hesha::bench::ServerProcess>> running;
  for (const auto& [name, program] : servers) {
    running.push_back(std::make_unique<hesha::bench::ServerProcess>(
        program, std::vector<std::string>{"--maps", maps.string()}, hesha::bench::ServerOptions{0, true}));
    if (running.back()->port() <= 0) {
      std::fprintf(stderr, "bench_geo_readers: %s does not start\n", program.c_str());
      return 1;
    }
    // The packages open at the first question (禾沙's routing readies then): not part of any figure.
    std::atomic<bool> warm{false};
    if (askUntil(running.back()->port(), 0x7F000000u + 0x10000u, request, warm, 1, 600) != 1) {
      std::fprintf(stderr, "bench_geo_readers: %s answers no search\n", program.c_str());
      return 1;
    }
    std::thread warmer([&warm] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      warm = true;
    });
    (void)askUntil(running.back()->port(), 0x7F000000u + 0x10001u, request, warm);
    warmer.join();
  }

  fmt::print("load average at start: {}\n", loadAverage());
  std::map<std::pair<std::size_t, int>, std::vector<Round>> results;
  for (int round = 0; round < rounds; ++round)
    for (int clients : kClientCounts)
      for (std::size_t s = 0; s < running.size(); ++s)
        results[{s, clients}].push_back(measure(*running[s], clients, request, seconds));
  fmt::print("load average at end:   {}\n", loadAverage());

  fmt::print("{:>10} | clients | searches/s | vs 1 client | cpu (cores) | runnable (cores) | cpu ms/search\n",
             "server");
  for (std::size_t s = 0; s < running.size(); ++s) {
    double one = 0;
    for (int clients : kClientCounts) {
      const auto& rs = results[{s, clients}];
      auto of = [&rs](double Round::*field) {
        std::vector<double> v;
        for (const auto& r : rs) v.push_back(r.*field);
        return median(v);
      };
      const double searches = of(&Round::searches);
      if (clients == 1) one = searches;
      fmt::print("{:>10} | {:>7} | {:>10.1f} | {:>11.2f} | {:>11.2f} | {:>16.2f} | {:>13.2f}\n", servers[s].first,
                 clients, searches, one > 0 ? searches / one : 0, of(&Round::cpu), of(&Round::runnable),
                 of(&Round::cpuMsPerSearch));
    }
  }
  fmt::print("{:>10} | VmRSS MB | RssAnon MB | RssFile MB | VmHWM MB\n", "server");
  for (std::size_t s = 0; s < running.size(); ++s) {
    const pid_t pid = running[s]->pid();
    fmt::print("{:>10} | {:>8.1f} | {:>10.1f} | {:>10.1f} | {:>8.1f}\n", servers[s].first, statusMB(pid, "VmRSS"),
               statusMB(pid, "RssAnon"), statusMB(pid, "RssFile"), statusMB(pid, "VmHWM"));
  }
  running.clear();
  if (!keep) fs::remove_all(dir);
  return 0;
}
