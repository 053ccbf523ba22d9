// Code mail under a flood of code requests, against the running server on a
// clock that stands still, from many loopback addresses (127.x.y.z: the
// server sees each as another client). Every request stays within every
// bound: an address asks 10 codes (its ceiling an hour), an e-mail address
// at most `rounds` (at most 5, its ceiling), and each is an address of a
// real account, so that each request queues a mail.
//
//   flood    16 clients ask codes for `accounts` accounts, `rounds` times
//            each, as fast as the server answers, for at most `seconds`;
//            meanwhile the owner (`hesha`, from home) asks its own code 5
//            times, 2 s apart.
//            A reader follows mailbox.jsonl as it grows.
//
// Printed: the acknowledgements a second, the mails in the box a second
// over the same time, the mail still waiting in the store at the flood's
// end and how long it then took to reach the box (at most 60 s), and the
// time from a reply to its mail in the box: every mail's median, p99 and
// longest, and the owner's, each ask.
//
//   bench_account_mail [accounts] [rounds] [seconds]   (defaults 20000 5 60)
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/timing.h"
#include "platform/crypto/crypto.h"
#include "platform/store/plist.h"
#include "server/citysim.h"
#include "server/store.h"

namespace {

using bench::Clock;
using bench::msSince;
using bench::percentile;
using platform::base::Record;

constexpr std::int64_t kStart = 1'800'000'000;
constexpr int kClients = 16;
constexpr int kCodesPerAddress = 10;
const std::string kHome = "127.0.0.9";
const std::string kOwnerMail = "citizen@hesha-city.cn";

std::string summary(std::vector<double> ms) {
  char text[128];
  std::snprintf(text, sizeof text, "median %8.1f  p99 %8.1f  longest %8.1f ms  (%zu)", percentile(ms, 0.5),
                percentile(ms, 0.99), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()), ms.size());
  return text;
}

// The n-th loopback address of a family (0..): 127.family.x.y.
std::string address(int family, int n) {
  return "127." + std::to_string(family + n / 62500) + "." + std::to_string(n / 250 % 250) + "." +
         std::to_string(1 + n % 250);
}
std::string mailOf(int account) { return "u" + std::to_string(account) + "@mail.test"; }

bool ok(const Record& reply) {
  auto s = reply.find("success");
  return s != reply.end() && s->is_number() && s->get<double>() == 1;
}

// The accounts, in the store file before the server opens it, with ids
// clear of the sample accounts' (the owner is one of those).
void fill(const std::filesystem::path& file, int accounts) {
  citysim::Store store(file);
  store.transaction([&] {
    auto account = store.prepare(
        "INSERT INTO accounts (id, login_name, name, password_md5, phone, email, created) VALUES (?5, ?1, ?1, ?2, "
        "'13800000000', ?3, ?4)");
    for (int i = 0; i < accounts; ++i) {
      account.bind(1, "u" + std::to_string(i))
          .bind(2, platform::crypto::md5Hex("pw" + std::to_string(i)))
          .bind(3, mailOf(i))
          .bind(4, kStart)
          .bind(5, 100'000 + i)
          .run();
      account.reset();
    }
  });
}

// When each reply came and when each mail reached the box, in ms from the
// start, by account (-1: the owner) and by its place among that address's
// mails; -1 for none.
class Times {
 public:
  static constexpr int kOwnerAsks = 5;
  Times(int accounts, int rounds)
      : rounds_(rounds),
        replied_(static_cast<size_t>(accounts) * static_cast<size_t>(rounds), -1),
        boxed_(replied_.size(), -1),
        seen_(static_cast<size_t>(accounts), 0) {}
  void replied(int account, int round, double ms) {
    if (account < 0)
      ownerReplied_[static_cast<size_t>(round)] = ms;
    else
      replied_[slot(account, round)] = ms;
  }
  // Only the reader calls it.
  void boxed(int account, double ms) {
    if (account < 0) {
      if (ownerSeen_ < kOwnerAsks) ownerBoxed_[static_cast<size_t>(ownerSeen_++)] = ms;
    } else if (static_cast<size_t>(account) < seen_.size() && seen_[static_cast<size_t>(account)] < rounds_) {
      boxed_[slot(account, seen_[static_cast<size_t>(account)]++)] = ms;
    }
  }
  std::vector<double> delays(int account) const {
    std::vector<double> out;
    for (int r = 0; r < (account < 0 ? kOwnerAsks : rounds_); ++r) {
      const auto i = static_cast<size_t>(r);
      const double reply = account < 0 ? ownerReplied_[i] : replied_[slot(account, r)];
      const double box = account < 0 ? ownerBoxed_[i] : boxed_[slot(account, r)];
      if (reply >= 0 && box >= 0) out.push_back(std::max(0.0, box - reply));
    }
    return out;
  }

 private:
  size_t slot(int account, int round) const {
    return static_cast<size_t>(account) * static_cast<size_t>(rounds_) + static_cast<size_t>(round);
  }

  int rounds_;
  std::vector<double> replied_, boxed_;
  std::vector<int> seen_;
  double ownerReplied_[kOwnerAsks] = {-1, -1, -1, -1, -1};
  double ownerBoxed_[kOwnerAsks] = {-1, -1, -1, -1, -1};
  int ownerSeen_ = 0;
};

// Follows the box as it grows: every whole line is a mail, timed as it is seen.
class BoxReader {
 public:
  BoxReader(std::filesystem::path file, Times& times, Clock::time_point start)
      : file_(std::move(file)), times_(times), start_(start), thread_([this] { run(); }) {}
  ~BoxReader() {
    stop_ = true;
    thread_.join();
  }
  long mails() const { return mails_.load(); }

 private:
  void run() {
    std::string pending;
    std::streamoff offset = 0;
    while (!stop_) {
      std::ifstream in(file_, std::ios::binary);
      bool grew = false;
      if (in) {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        if (size > offset) {
          std::string chunk(static_cast<size_t>(size - offset), '\0');
          in.seekg(offset);
          in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
          offset = size;
          pending += chunk;
          grew = true;
        }
      }
      const double now = msSince(start_);
      for (size_t newline; (newline = pending.find('\n')) != std::string::npos; pending.erase(0, newline + 1)) {
        auto mail = nlohmann::json::parse(pending.substr(0, newline), nullptr, false);
        if (!mail.is_object()) continue;
        ++mails_;
        const std::string to = mail.value("to", "");
        if (to == kOwnerMail)
          times_.boxed(-1, now);
        else if (to.starts_with("u"))
          times_.boxed(std::atoi(to.c_str() + 1), now);
      }
      if (!grew) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::filesystem::path file_;
  Times& times_;
  Clock::time_point start_;
  std::atomic<bool> stop_{false};
  std::atomic<long> mails_{0};
  std::thread thread_;
};

struct Server {
  std::filesystem::path dir;
  std::unique_ptr<citysim::CitySim> sim;

  Server(const Record& config, int accounts) {
    dir = std::filesystem::temp_directory_path() / "bench_account_mail";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    fill(dir / "citysim.sqlite3", accounts);
    citysim::CitySimOptions options;
    options.dataDir = dir;
    options.now = [] { return kStart; };
    sim = std::make_unique<citysim::CitySim>(config, options);
    if (!sim->start(0)) {
      std::fprintf(stderr, "bench_account_mail: the server does not start\n");
      std::exit(1);
    }
  }

  // Mail acknowledged and not yet in the box; -1 for a server that keeps
  // no such table (it writes the mail in the request).
  std::int64_t waiting() {
    try {
      auto guard = sim->store().lock();
      auto query = sim->store().prepare("SELECT count(*) FROM outgoing_mail");
      return query.step() ? query.integer(0) : -1;
    } catch (const std::exception&) {
      return -1;
    }
  }
};

// One address's connection, kept alive.
std::unique_ptr<httplib::Client> connect(int port, const std::string& from) {
  auto http = std::make_unique<httplib::Client>("127.0.0.1", port);
  http->set_interface(from);
  http->set_keep_alive(true);
  http->set_tcp_nodelay(true);
  http->set_read_timeout(600);
  return http;
}

bool askCode(httplib::Client& http, const std::string& path, const std::string& email) {
  auto reply = http.Post(path.c_str(), httplib::Params{{"email", email}});
  return reply && ok(Record::parse(reply->body, nullptr, false));
}

}  // namespace

int main(int argc, char** argv) {
  auto config = platform::store::readPlist(std::filesystem::path(HESHA_RESOURCES_DIR) / "LocalCfg.plist");
  if (!config) {
    std::fprintf(stderr, "bench_account_mail: cannot read LocalCfg.plist\n");
    return 1;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int accounts = argc > 1 ? std::atoi(argv[1]) : 20'000;
  const int rounds = std::clamp(argc > 2 ? std::atoi(argv[2]) : 5, 1, 5);
  const double floodBound = 1000.0 * (argc > 3 ? std::atof(argv[3]) : 60);
  Server s(*config, accounts);
  const std::string path = s.sim->router().pathOf("Hesha_User_SendValidationCode").value_or("/");
  const int requests = accounts * rounds;

  Times times(accounts, rounds);
  const auto start = Clock::now();
  auto box = std::make_unique<BoxReader>(s.sim->mailbox().file(), times, start);
  std::atomic<int> next{0}, acked{0}, refused{0};
  // Request k asks for account k % accounts (round k / accounts), from the
  // address k / 10: no address asks more than its ceiling, no e-mail
  // address more than `rounds` times.
  const int perAddress = kCodesPerAddress;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&] {
      for (int a; (a = next++) * perAddress < requests && msSince(start) < floodBound;) {
        auto http = connect(s.sim->port(), address(20, a));
        for (int k = a * perAddress; k < std::min(requests, (a + 1) * perAddress); ++k) {
          const int account = k % accounts, round = k / accounts;
          if (askCode(*http, path, mailOf(account))) {
            times.replied(account, round, msSince(start));
            ++acked;
          } else {
            ++refused;
          }
        }
      }
    });
  std::atomic<bool> flooding{true};
  std::thread owner([&] {
    auto http = connect(s.sim->port(), kHome);
    for (int i = 0; i < Times::kOwnerAsks && flooding; ++i) {
      while (flooding && msSince(start) < 2000.0 * (i + 1)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!flooding) break;
      if (askCode(*http, path, kOwnerMail))
        times.replied(-1, i, msSince(start));
      else
        ++refused;
    }
  });
  for (auto& t : clients) t.join();
  const double floodMs = msSince(start);
  const long boxedInFlood = box->mails();
  const std::int64_t backlog = s.waiting();
  flooding = false;
  owner.join();

  std::printf("flood: %d code requests (of %d) for %d accounts in %.1f s: %.0f acknowledged a second\n",
              acked.load(), requests, accounts, floodMs / 1000, acked * 1000.0 / floodMs);
  std::printf("flood: %ld mails in the box meanwhile: %.0f a second\n", boxedInFlood, boxedInFlood * 1000.0 / floodMs);
  std::printf("flood: %lld mails waiting in the store at its end\n", static_cast<long long>(backlog));
  while (s.waiting() > 0 && msSince(start) - floodMs < 60'000)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::printf("after: the backlog reached the box in %.1f s (%lld still waiting)\n", (msSince(start) - floodMs) / 1000,
              static_cast<long long>(s.waiting()));
  // The reader catches up with the last appends, and stops.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  box.reset();
  std::vector<double> all;
  for (int a = 0; a < accounts; ++a) {
    auto d = times.delays(a);
    all.insert(all.end(), d.begin(), d.end());
  }
  std::printf("delay: every mail   %s\n", summary(all).c_str());
  std::printf("delay: owner's mail %s\n", summary(times.delays(-1)).c_str());
  std::printf("delay: owner's mail, each ask:");
  for (double ms : times.delays(-1)) std::printf(" %.1f", ms);
  std::printf(" ms\n");
  if (refused) std::printf("flood: %d requests refused\n", refused.load());
  // The server is not stopped: an older one would first write out what still waits.
  std::fflush(stdout);
  std::_Exit(0);
}
