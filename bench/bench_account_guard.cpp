// What strangers can do to one account of the stand-in server, and what the
// owner can still do, measured against the running server from many
// loopback addresses (127.x.y.z: the server sees each as another client).
// Every figure is one run, on the server's default limits.
//
//   shutout   the whole shut-out: 100 wrong passwords for `hesha` from 20
//             addresses, 10,100 accounts registered and logged in from as
//             many addresses, 5 code requests and 10 wrong codes for the
//             owner's mailbox. Then the owner: the right password from a
//             known address and from a new one, a code asked from the new
//             one, the newest mailed code used there, the new password
//             there. Each step: in or refused (with the server's words).
//   guesses   wrong passwords for one name from 2,000 addresses, three
//             rounds: how many were heard (answered as a wrong password,
//             not refused unheard); again with 10,000 other names between
//             the rounds.
//   codes     wrong codes for one mailbox from 2,000 addresses (three each):
//             how many were heard, and how fast the server hears them.
//   login     login times (median, p99) of the owner from a known address
//             while 1,000 addresses ask for codes within the bounds (10
//             each, to 2,000 mailboxes of accounts), with 100,000 mails
//             already in the mailbox (at most two minutes of requests).
//   email     code requests for a mailbox of an account against one of no
//             account, 300 of each, alternating, each from its own address:
//             median and mean times.
//
//   connections  32 addresses holding 64 idle connections each, then 60
//             clients of other addresses; 200 clients of one address at once.
//
//   bench_account_guard [shutout|guesses|codes|login|email|connections]...   (none: all)
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/crypto/crypto.h"
#include "platform/store/plist.h"
#include "server/citysim.h"

namespace {

using platform::base::Record;
using Clock = std::chrono::steady_clock;

Record gConfig;

struct Server {
  std::filesystem::path dir;
  std::unique_ptr<citysim::CitySim> sim;

  explicit Server(const std::string& name, const std::function<void(const std::filesystem::path&)>& before = {}) {
    dir = std::filesystem::temp_directory_path() / ("bench_account_guard_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (before) before(dir);
    citysim::CitySimOptions options;
    options.dataDir = dir;
    sim = std::make_unique<citysim::CitySim>(gConfig, options);
    if (!sim->start(0)) {
      std::fprintf(stderr, "bench_account_guard: the server does not start\n");
      std::exit(1);
    }
  }
  ~Server() {
    sim.reset();
    std::filesystem::remove_all(dir);
  }

  std::string path(const std::string& key) { return sim->router().pathOf(key).value_or("/"); }

  // One POST from a loopback address; the reply's JSON (an object, empty when none came).
  Record post(const std::string& from, const std::string& key, const httplib::Params& params) {
    httplib::Client http("127.0.0.1", sim->port());
    http.set_interface(from);
    auto reply = http.Post(path(key).c_str(), params);
    if (!reply) return Record::object();
    return Record::parse(reply->body, nullptr, false);
  }
  Record login(const std::string& from, const std::string& name, const std::string& password) {
    return post(from, "Hesha_User_Login",
                {{"loginName", name}, {"password", platform::crypto::md5Hex(password)}, {"platType", "I"}});
  }
};

// The n-th loopback address of a family (1..): 127.family.x.y.
std::string address(int family, int n) {
  return "127." + std::to_string(family) + "." + std::to_string(n / 250) + "." + std::to_string(1 + n % 250);
}

bool ok(const Record& reply) {
  auto s = reply.find("success");
  return s != reply.end() && (s->is_number() ? s->get<double>() == 1 : s->is_boolean() && s->get<bool>());
}
std::string said(const Record& reply) {
  if (ok(reply)) return "in";
  auto m = reply.find("message");
  return "refused (" + (m != reply.end() && m->is_string() ? m->get<std::string>() : std::string("?")) + ")";
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// The first run of digits of the code's length (6 or 16) in the mail.
std::string codeIn(const std::string& body) {
  for (std::size_t start = 0, end; start < body.size(); start = end + 1) {
    start = body.find_first_of("0123456789", start);
    if (start == std::string::npos) break;
    end = body.find_first_not_of("0123456789", start);
    if (end == std::string::npos) end = body.size();
    if (end - start == 6 || end - start == 16) return body.substr(start, end - start);
  }
  return {};
}

// Runs `work(i)` for i in [0, n) on `threads` threads.
template <typename Work>
void parallel(int n, int threads, Work work) {
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int i; (i = next++) < n;) work(i);
    });
  for (auto& t : pool) t.join();
}

const std::string kOwnerMail = "citizen@hesha-city.cn";

void shutout() {
  Server s("shutout");
  const std::string home = "127.0.0.9", newPhone = "127.0.0.50";
  std::printf("shutout: owner's first login from home: %s\n", said(s.login(home, "hesha", "hesha2024")).c_str());
  for (int i = 0; i < 100; ++i) s.login(address(2, i / 5), "hesha", "guess" + std::to_string(i));
  auto start = Clock::now();
  std::atomic<int> made{0};
  parallel(10'100, 8, [&](int i) {
    const std::string from = address(3, i), name = "f" + std::to_string(i);
    made += ok(s.post(from, "Hesha_User_Register",
                      {{"loginName", name},
                       {"password", platform::crypto::md5Hex("flood_1")},
                       {"email", name + "@flood.test"},
                       {"TEL", "13600000001"}}));
    s.login(from, name, "flood_1");
  });
  std::printf("shutout: flood: %d of 10100 accounts made and logged in, %.1f s\n", made.load(), secondsSince(start));
  for (int i = 0; i < 5; ++i) s.post(address(4, i), "Hesha_User_SendValidationCode", {{"email", kOwnerMail}});
  for (int i = 0; i < 10; ++i)
    s.post(address(5, i), "Hesa_User_ResetUserPwd",
           {{"email", kOwnerMail}, {"password", platform::crypto::md5Hex("taken_1")}, {"validationCode", "000000"}});
  std::printf("shutout: owner, right password from home:      %s\n", said(s.login(home, "hesha", "hesha2024")).c_str());
  std::printf("shutout: owner, right password from a new phone: %s\n",
              said(s.login(newPhone, "hesha", "hesha2024")).c_str());
  std::printf("shutout: owner asks a code from the new phone:  %s\n",
              said(s.post(newPhone, "Hesha_User_SendValidationCode", {{"email", kOwnerMail}})).c_str());
  auto mails = s.sim->mailbox().to(kOwnerMail);
  const std::string code = mails.empty() ? std::string("none") : codeIn(mails.back().body);
  std::printf("shutout: owner types the newest mailed code:    %s\n",
              said(s.post(newPhone, "Hesa_User_ResetUserPwd",
                          {{"email", kOwnerMail},
                           {"password", platform::crypto::md5Hex("fresh_2025")},
                           {"validationCode", code}}))
                  .c_str());
  std::printf("shutout: owner, new password from the new phone: %s\n",
              said(s.login(newPhone, "hesha", "fresh_2025")).c_str());
}

// Wrong passwords for `hesha` from 2,000 addresses, one each: all at once,
// or 95 at a time with 11,000 other names tried a second later (more names
// than a table of 10,000 holds). Heard: answered as a wrong password (not refused
// unheard).
void guesses(bool flood) {
  Server s("guesses");
  const std::string wrong = "密码错误或账号不存在。";
  std::atomic<int> heard{0}, sent{0}, others{0};
  auto start = Clock::now();
  const int batch = flood ? 95 : 2000, rounds = flood ? 6 : 1;
  for (int round = 0; round < rounds; ++round) {
    parallel(batch, 8, [&](int i) {
      Record r = s.login(address(6, round * batch + i), "hesha", "g" + std::to_string(round * batch + i));
      ++sent;
      auto m = r.find("message");
      heard += m != r.end() && m->is_string() && m->get<std::string>() == wrong;
    });
    // A second later, the flood: every other name is newer than the guesses.
    if (flood) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    if (flood)
      parallel(11'000, 8, [&](int i) { s.login(address(7, i % 2000), "o" + std::to_string(others++), "x"); });
  }
  const double seconds = secondsSince(start);
  std::printf("guesses: %s: %d of %d wrong passwords for hesha heard in %.1f s (%.0f an hour at that pace)\n",
              flood ? "with 11,000 other names after each 95" : "2,000 addresses at once", heard.load(), sent.load(),
              seconds, heard.load() * 3600 / seconds);
}

void codes() {
  Server s("codes");
  s.post("127.0.0.9", "Hesha_User_SendValidationCode", {{"email", kOwnerMail}});
  std::atomic<int> heard{0};
  auto start = Clock::now();
  parallel(6000, 8, [&](int i) {
    Record r = s.post(address(8, i / 3), "Hesa_User_ResetUserPwd",
                      {{"email", kOwnerMail},
                       {"password", platform::crypto::md5Hex("taken_1")},
                       {"validationCode", "0000000000000000"}});
    auto m = r.find("message");
    heard += m != r.end() && m->is_string() && m->get<std::string>() == "验证码错误";
  });
  const double seconds = secondsSince(start);
  std::printf("codes: %d of 6000 wrong codes from 2000 addresses heard in %.1f s (%.0f heard a second)\n",
              heard.load(), seconds, heard.load() / seconds);
}

// Accounts m0@mail.test… put straight into the store: only their mailboxes count here.
void addAccounts(Server& s, const std::string& prefix, int n) {
  auto guard = s.sim->store().lock();
  s.sim->store().exec("BEGIN");
  for (int i = 0; i < n; ++i)
    s.sim->store()
        .prepare(
            "INSERT INTO accounts (login_name, name, password_md5, phone, email, created) VALUES (?1, ?1, ?2, "
            "'13600000001', ?3, 0)")
        .bind(1, prefix + std::to_string(i))
        .bind(2, platform::crypto::md5Hex("x"))
        .bind(3, prefix + std::to_string(i) + "@mail.test")
        .run();
  s.sim->store().exec("COMMIT");
}

void login() {
  Server s("login", [](const std::filesystem::path& dir) {
    std::ofstream box(dir / "mailbox.jsonl");
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    for (int i = 0; i < 100'000; ++i)
      box << R"({"to":"someone)" << i << R"(@mail.test","subject":"old","body":"old mail","sent":)" << now << "}\n";
  });
  addAccounts(s, "m", 2000);
  s.login("127.0.0.9", "hesha", "hesha2024");
  std::atomic<bool> stop{false};
  std::vector<double> times;
  std::thread owner([&] {
    while (!stop) {
      auto start = Clock::now();
      s.login("127.0.0.9", "hesha", "hesha2024");
      times.push_back(secondsSince(start) * 1000);
    }
  });
  auto start = Clock::now();
  std::atomic<int> sent{0};
  // At most two minutes of it.
  parallel(10'000, 16, [&](int i) {
    if (secondsSince(start) > 120) return;
    sent += ok(s.post(address(9, i % 1000), "Hesha_User_SendValidationCode",
                      {{"email", "m" + std::to_string(i % 2000) + "@mail.test"}}));
  });
  const double seconds = secondsSince(start);
  stop = true;
  owner.join();
  std::printf("login: %d of 10000 code requests sent in %.1f s; owner's logins: %zu, median %.1f ms, p99 %.1f ms\n",
              sent.load(), seconds, times.size(), percentile(times, 0.5), percentile(times, 0.99));
}

void email() {
  Server s("email");
  addAccounts(s, "e", 300);
  std::vector<double> known, unknown;
  for (int i = 0; i < 600; ++i) {
    const bool mine = i % 2 == 0;
    auto start = Clock::now();
    s.post(address(10, i), "Hesha_User_SendValidationCode",
           {{"email", (mine ? "e" : "nobody") + std::to_string(i / 2) + "@mail.test"}});
    (mine ? known : unknown).push_back(secondsSince(start) * 1000);
  }
  auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
  };
  std::printf("email: known mailbox median %.3f ms mean %.3f ms; unknown median %.3f ms mean %.3f ms\n",
              percentile(known, 0.5), mean(known), percentile(unknown, 0.5), mean(unknown));
}

// A connection that sends nothing, from a loopback address; -1 when it fails.
int idleSocket(int port, const std::string& from) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// 32 addresses hold 64 idle connections each (the whole bound), then 60
// clients of other addresses ask once each; then 200 clients of one address
// (as on loopback) ask 20 times each on kept-alive connections, at once.
void connections() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  Server s("connections");
  const std::string ask = s.path("Hesha_SystemParam_DESkKey");
  std::vector<int> held;
  for (int a = 0; a < 32; ++a)
    for (int i = 0; i < 64; ++i)
      if (int fd = idleSocket(s.sim->port(), "127.11.0." + std::to_string(a + 1)); fd >= 0) held.push_back(fd);
  std::atomic<int> served{0};
  for (int i = 0; i < 60; ++i) {
    httplib::Client http("127.0.0.1", s.sim->port());
    http.set_interface(address(12, i));
    auto reply = http.Post(ask.c_str(), httplib::Params{{"paramName", "DES_KEY"}});
    served += reply && reply->status == 200;
  }
  std::printf("connections: %zu idle from 32 addresses; %d of 60 other clients served\n", held.size(), served.load());
  for (int fd : held) ::close(fd);
  std::atomic<int> ok200{0}, busy{0}, failed{0};
  parallel(200, 200, [&](int) {
    httplib::Client http("127.0.0.1", s.sim->port());
    http.set_keep_alive(true);
    for (int j = 0; j < 20; ++j) {
      auto reply = http.Post(ask.c_str(), httplib::Params{{"paramName", "DES_KEY"}});
      if (!reply) ++failed;
      else if (reply->status == 503) ++busy;
      else ok200 += reply->status == 200;
    }
  });
  std::printf("connections: 200 clients of one address, 4000 requests: %d answered, %d 503, %d failed\n", ok200.load(),
              busy.load(), failed.load());
}

}  // namespace

int main(int argc, char** argv) {
  auto config = platform::store::readPlist(std::filesystem::path(HESHA_RESOURCES_DIR) / "LocalCfg.plist");
  if (!config) {
    std::fprintf(stderr, "bench_account_guard: cannot read LocalCfg.plist\n");
    return 1;
  }
  gConfig = *config;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<std::string> parts(argv + 1, argv + argc);
  auto wanted = [&](const char* name) { return parts.empty() || std::find(parts.begin(), parts.end(), name) != parts.end(); };
  if (wanted("shutout")) shutout();
  if (wanted("guesses")) {
    guesses(false);
    guesses(true);
  }
  if (wanted("codes")) codes();
  if (wanted("login")) login();
  if (wanted("email")) email();
  if (wanted("connections")) connections();
  return 0;
}
