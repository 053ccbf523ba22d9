// What account names cost on the stand-in server, with its store holding
// many accounts: folding a name, and registrations and logins against the
// running server, each from its own loopback address (127.x.y.z) so that no
// bound per address is met. Every figure is one run on the default limits.
//
//   fold      nanoseconds per folded name, for a Latin, a Chinese, a
//             full-width and a name with blanks in it.
//   accounts  with 100,000 accounts in the store: 2,000 registrations of
//             free names, 2,000 logins of them, 2,000 registrations of taken
//             names (half told that the name is taken, half the e-mail
//             address) and 2,000 logins of `hesha` typed as a look-alike:
//             median and 99th percentile in milliseconds.
//
//   bench_account_names [fold|accounts]...   (none: both)
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "platform/crypto/crypto.h"
#include "platform/store/plist.h"
#include "server/account_support.h"
#include "server/citysim.h"
#include "server/method_support.h"

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;
using platform::base::Record;

// The n-th loopback address of a family (1..): 127.family.x.y.
std::string address(int family, int n) {
  return "127." + std::to_string(family) + "." + std::to_string(n / 250) + "." + std::to_string(1 + n % 250);
}

void fold() {
  const char* names[] = {"xiaoming", "十个字的用户名正好", "\uFF28\uFF45\uFF33\uFF48\uFF41", "he\u3000sha\u2800"};
  const char* labels[] = {"latin", "chinese", "full width", "with blanks"};
  constexpr int kRounds = 200'000;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    std::size_t sink = 0;
    auto start = Clock::now();
    for (int r = 0; r < kRounds; ++r) sink += citysim::foldedName(names[i]).size();
    std::printf("fold: %-12s %7.0f ns per name (%zu)\n", labels[i], msSince(start) * 1e6 / kRounds, sink % 7);
  }
}

void accounts(const Record& config) {
  const auto dir = std::filesystem::temp_directory_path() / "bench_account_names";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  citysim::CitySimOptions options;
  options.dataDir = dir;
  auto sim = std::make_unique<citysim::CitySim>(config, options);
  if (!sim->start(0)) {
    std::fprintf(stderr, "bench_account_names: the server does not start\n");
    std::exit(1);
  }
  constexpr int kKept = 100'000, kEach = 2'000;
  {
    auto& store = sim->store();
    auto start = Clock::now();
    store.transaction([&] {
      for (int i = 0; i < kKept; ++i) {
        const std::string name = (i % 2 ? "用户" : "user") + std::to_string(i);
        citysim::createAccount(store,
                               {0, name, name, platform::crypto::md5Hex("kept_1"), "13600000001",
                                "kept" + std::to_string(i) + "@hesha-city.cn"},
                               0);
      }
    });
    std::printf("accounts: %d kept accounts made in %.0f ms\n", kKept, msSince(start));
  }
  const std::string password = platform::crypto::md5Hex("new_pass1");
  auto post = [&](const std::string& from, const char* key, const httplib::Params& params) {
    httplib::Client http("127.0.0.1", sim->port());
    http.set_interface(from);
    auto reply = http.Post(sim->router().pathOf(key).value_or("/").c_str(), params);
    return reply ? Record::parse(reply->body, nullptr, false) : Record::object();
  };
  // `request(from, i)` from its own address each time; `expected(reply)`: as it should be.
  auto run = [&](const char* what, int family, auto request, auto expected) {
    std::vector<double> times;
    int ok = 0;
    for (int i = 0; i < kEach; ++i) {
      auto start = Clock::now();
      Record reply = request(address(family, i), i);
      times.push_back(msSince(start));
      ok += expected(reply);
    }
    std::printf("accounts: %-22s median %.2f ms, p99 %.2f ms (%d of %d as expected)\n", what, percentile(times, 0.5),
                percentile(times, 0.99), ok, kEach);
  };
  auto said = [](const char* a, const char* b = nullptr) {
    return [a, b](const Record& r) {
      const std::string m = r.value("message", "");
      return m == a || (b && m == b);
    };
  };
  auto loggedIn = [](const Record& r) { return r.contains("result"); };
  run(
      "register, free name", 11,
      [&](const std::string& from, int i) {
        const std::string name = "new" + std::to_string(i);
        return post(from, "Hesha_User_Register",
                    {{"loginName", name}, {"password", password}, {"TEL", "13600000001"}, {"email", name + "@b.cn"}});
      },
      said("注册成功"));
  run(
      "login", 12,
      [&](const std::string& from, int i) {
        return post(from, "Hesha_User_Login", {{"loginName", "new" + std::to_string(i)}, {"password", password}});
      },
      loggedIn);
  // Odd: a kept name (user0, user2, …); even: a kept e-mail address.
  run(
      "register, taken", 13,
      [&](const std::string& from, int i) {
        const bool name = i % 2;
        return post(
            from, "Hesha_User_Register",
            {{"loginName", name ? "user" + std::to_string(i * 2) : "free" + std::to_string(i)},
             {"password", password},
             {"TEL", "13600000001"},
             {"email", name ? "t" + std::to_string(i) + "@b.cn" : "kept" + std::to_string(i) + "@hesha-city.cn"}});
      },
      said("该用户名已被注册", "该邮箱已被注册"));
  run(
      "login, look-alike name", 14,
      [&](const std::string& from, int) {
        return post(from, "Hesha_User_Login",
                    {{"loginName", "ＨＥＳＨＡ\u200B"}, {"password", platform::crypto::md5Hex("hesha2024")}});
      },
      loggedIn);
  sim.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  auto config = platform::store::readPlist(std::filesystem::path(HESHA_RESOURCES_DIR) / "LocalCfg.plist");
  if (!config) {
    std::fprintf(stderr, "bench_account_names: no LocalCfg.plist\n");
    return 1;
  }
  std::vector<std::string> modes(argv + 1, argv + argc);
  auto wanted = [&](const char* mode) { return modes.empty() || std::ranges::count(modes, mode) > 0; };
  if (wanted("fold")) fold();
  if (wanted("accounts")) accounts(*config);
  return 0;
}
