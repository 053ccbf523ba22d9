// The account tables as a steady attacker fills them, against the running
// server on a clock the program sets, from many loopback addresses
// (127.x.y.z: the server sees each as another client). One run each.
//
//   filled   1,000,000 counted attempts (expiring over the next day) and
//            200,000 live codes of other addresses: code requests and wrong
//            codes, 300 of each, each from its own address, and the owner's
//            login from home: median, p99 and longest, in ms.
//   expiry   a day later every one of those counts has expired at once:
//            8 clients send wrong passwords for ever new names (each miss
//            counts, and counting sweeps) while the owner logs in from home
//            over and over: the owner's login median, p99 and longest, the
//            longest wait of any request, and the expired rows left.
//   size     the store's bytes per counted attempt (table and indexes).
//
//   bench_account_tables [counts] [codes]   (defaults 1000000 200000)
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/timing.h"
#include "platform/crypto/crypto.h"
#include "platform/store/plist.h"
#include "server/account_support.h"
#include "server/citysim.h"

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;
using platform::base::Record;

constexpr std::int64_t kStart = 1'800'000'000;
constexpr std::int64_t kDay = 24 * 3600;
const std::string kHome = "127.0.0.9";

std::string summary(const std::vector<double>& ms) {
  char text[128];
  std::snprintf(text, sizeof text, "median %7.2f  p99 %7.2f  longest %7.2f ms  (%zu)", percentile(ms, 0.5),
                percentile(ms, 0.99), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()), ms.size());
  return text;
}

// The n-th loopback address of a family (1..): 127.family.x.y.
std::string address(int family, int n) {
  return "127." + std::to_string(family) + "." + std::to_string(n / 250) + "." + std::to_string(1 + n % 250);
}

bool ok(const Record& reply) {
  auto s = reply.find("success");
  return s != reply.end() && s->is_number() && s->get<double>() == 1;
}

// The store file filled before the server opens it: counts keyed as the
// server keys a name's misses, expiring evenly over the next day, and live
// codes of addresses of no account.
void fill(const std::filesystem::path& file, int counts, int codes) {
  citysim::Store store(file);
  store.transaction([&] {
    auto count = store.prepare(
        "INSERT INTO attempt_counts (key, count, since, last, held_until, expires) VALUES (?1, 1, ?2, ?3, 0, ?4)");
    for (int i = 0; i < counts; ++i) {
      const std::int64_t expires = kStart + 1 + static_cast<std::int64_t>(i) * kDay / counts;
      count.bind(1, citysim::countKey("n", "flood" + std::to_string(i)))
          .bind(2, expires - kDay)
          .bind(3, kStart - (i % 600))
          .bind(4, expires)
          .run();
      count.reset();
    }
    auto code = store.prepare("INSERT INTO validation_codes (email, code, expires, created) VALUES (?1, ?2, ?3, ?4)");
    for (int i = 0; i < codes; ++i) {
      code.bind(1, "other" + std::to_string(i) + "@flood.test")
          .bind(2, std::to_string(1'000'000'000'000'000 + i))
          .bind(3, kStart + 3600 - (i % 3000))
          .bind(4, kStart - (i % 3000))
          .run();
      code.reset();
    }
  });
  auto size = store.prepare(
      "SELECT sum(pgsize) FROM dbstat WHERE name IN (SELECT name FROM sqlite_schema WHERE tbl_name = "
      "'attempt_counts')");
  if (counts > 0 && size.step())
    std::printf("size: attempt_counts with its indexes: %.0f bytes a counted attempt (%d rows)\n",
                static_cast<double>(size.integer(0)) / counts, counts);
}

struct Server {
  std::filesystem::path dir;
  std::atomic<std::int64_t> now{kStart};
  std::unique_ptr<citysim::CitySim> sim;

  Server(const Record& config, int counts, int codes) {
    dir = std::filesystem::temp_directory_path() / "bench_account_tables";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto start = Clock::now();
    fill(dir / "citysim.sqlite3", counts, codes);
    std::printf("filled in %.1f s\n", msSince(start) / 1000);
    citysim::CitySimOptions options;
    options.dataDir = dir;
    options.now = [this] { return now.load(); };
    sim = std::make_unique<citysim::CitySim>(config, options);
    if (!sim->start(0)) {
      std::fprintf(stderr, "bench_account_tables: the server does not start\n");
      std::exit(1);
    }
  }
  ~Server() {
    sim.reset();
    std::filesystem::remove_all(dir);
  }

  // One POST from a loopback address, timed; the reply's JSON (empty when none came).
  Record post(const std::string& from, const std::string& key, const httplib::Params& params, double* ms = nullptr) {
    httplib::Client http("127.0.0.1", sim->port());
    http.set_interface(from);
    http.set_read_timeout(600);
    const std::string path = sim->router().pathOf(key).value_or("/");
    auto start = Clock::now();
    auto reply = http.Post(path.c_str(), params);
    if (ms) *ms = msSince(start);
    if (!reply) return Record::object();
    return Record::parse(reply->body, nullptr, false);
  }
  Record login(const std::string& from, const std::string& name, const std::string& password, double* ms = nullptr) {
    return post(from, "Hesha_User_Login",
                {{"loginName", name}, {"password", platform::crypto::md5Hex(password)}, {"platType", "I"}}, ms);
  }
  std::int64_t expiredCounts() {
    auto guard = sim->store().lock();
    auto query = sim->store().prepare("SELECT count(*) FROM attempt_counts WHERE expires <= ?1");
    query.bind(1, now.load());
    return query.step() ? query.integer(0) : -1;
  }
};

void filled(Server& s, int codes) {
  std::vector<double> asked, wrong, logins;
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    double ms = 0;
    refused += !ok(s.post(address(7, i), "Hesha_User_SendValidationCode",
                          {{"email", "asker" + std::to_string(i) + "@nowhere.test"}}, &ms));
    asked.push_back(ms);
    refused += ok(s.post(address(8, i), "Hesa_User_ResetUserPwd",
                         {{"email", "other" + std::to_string(i * 7 % std::max(codes, 1)) + "@flood.test"},
                          {"password", platform::crypto::md5Hex("taken_1")},
                          {"validationCode", "1234567890123456"}},
                         &ms));
    wrong.push_back(ms);
    double login = 0;
    refused += !ok(s.login(kHome, "hesha", "hesha2024", &login));
    logins.push_back(login);
  }
  std::printf("filled: code request   %s\n", summary(asked).c_str());
  std::printf("filled: wrong code     %s\n", summary(wrong).c_str());
  std::printf("filled: owner's login  %s\n", summary(logins).c_str());
  if (refused) std::printf("filled: %d replies not as expected\n", refused);
}

void expiry(Server& s) {
  s.now = kStart + kDay + 1;
  std::printf("expiry: %lld expired counts\n", static_cast<long long>(s.expiredCounts()));
  std::atomic<bool> done{false};
  std::atomic<int> misses{0};
  std::vector<std::vector<double>> waits(8);
  std::vector<std::thread> flood;
  auto start = Clock::now();
  for (int t = 0; t < 8; ++t)
    flood.emplace_back([&, t] {
      // 50 misses an address, below its ceiling of 100 an hour.
      for (int i = 0; !done && i < 2500; ++i) {
        double ms = 0;
        s.login(address(20 + t, i / 50), "n" + std::to_string(t) + "_" + std::to_string(i), "guess", &ms);
        waits[t].push_back(ms);
        ++misses;
      }
    });
  std::vector<double> logins;
  int refused = 0;
  while (misses < 8 * 2500 && msSince(start) < 120'000) {
    double ms = 0;
    refused += !ok(s.login(kHome, "hesha", "hesha2024", &ms));
    logins.push_back(ms);
  }
  done = true;
  for (auto& t : flood) t.join();
  std::vector<double> all;
  for (auto& w : waits) all.insert(all.end(), w.begin(), w.end());
  std::printf("expiry: owner's login  %s\n", summary(logins).c_str());
  std::printf("expiry: wrong password %s\n", summary(all).c_str());
  std::printf("expiry: %d misses in %.1f s; %lld expired counts left\n", misses.load(), msSince(start) / 1000,
              static_cast<long long>(s.expiredCounts()));
  if (refused) std::printf("expiry: %d owner's logins refused\n", refused);
}

}  // namespace

int main(int argc, char** argv) {
  auto config = platform::store::readPlist(std::filesystem::path(HESHA_RESOURCES_DIR) / "LocalCfg.plist");
  if (!config) {
    std::fprintf(stderr, "bench_account_tables: cannot read LocalCfg.plist\n");
    return 1;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int counts = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  const int codes = argc > 2 ? std::atoi(argv[2]) : 200'000;
  Server s(*config, counts, codes);
  if (!ok(s.login(kHome, "hesha", "hesha2024"))) std::printf("the owner's first login is refused\n");
  filled(s, codes);
  expiry(s);
  return 0;
}
