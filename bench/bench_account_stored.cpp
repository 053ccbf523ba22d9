// What strangers can put on the server's disk in one day, over HTTP, against
// server programs given on the command line, one after the other in one run
// (so that an older build and this one meet the same requests). For each
// program, on a fresh data folder:
//
//   comments       --comments N comments, each from a fresh address of a
//                  network of its own (an IPv4 /24), as strangers with
//                  unlimited addresses send them, and as large as the
//                  program keeps one (a title as long as the body allows
//                  where it takes one, else every field at its ceiling);
//                  how many it kept, the bytes each took on disk, and how
//                  fast it took them.
//   registrations  --accounts N registrations, each from a fresh address of
//                  a network of its own: how many accounts it made.
//   one account    one new account's road and place favourites filled to
//                  their bound with the largest rows the program keeps: the
//                  bytes an account a stranger made can hold.
//
// The day's figure: comments kept × their bytes, plus accounts made × an
// account's bytes, where the program stopped within the run; where it kept
// everything sent, what it takes at the rate measured for a whole day
// (nothing bounds it).
//
// Then, on a fresh data folder of its own, the flood of a few networks:
// 1,334 registrations from 334 addresses of two /24 networks, then 11,000
// comments from one of those addresses over the accounts so made; and
// after it a newcomer's registration from a fresh address of another
// network, and the owner's comment (the sample account `hesha`, logged in
// from another fresh address): what each is answered.
//
//   bench_account_stored [--comments N] [--accounts N] [SERVER...]   (default: this build's hesha-citysim)
//
// Each server runs with `--port 0 --data <fresh folder>`; the method paths
// come from this tree's configuration. Bytes are what the database file grew
// by, read once the server that served the requests has stopped (and copied
// its log into it).
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/server_process.h"
#include "platform/crypto/crypto.h"
#include "platform/store/plist.h"
#include "server/router.h"

namespace {

using platform::base::Record;
namespace fs = std::filesystem;

constexpr std::size_t kBodyBound = 8192;  // what the server reads of a body

struct Paths {
  std::string feedback, registration, roadAdd, placeAdd, login;
};

// A client from one loopback address, keeping the session it is given.
class Client {
 public:
  Client(int port, const std::string& from) : http_("127.0.0.1", port) {
    http_.set_interface(from);
    http_.set_tcp_nodelay(true);
    http_.set_read_timeout(60, 0);
  }
  void setSession(std::string cookie) { cookie_ = std::move(cookie); }
  const std::string& session() const { return cookie_; }
  Record post(const std::string& path, const httplib::Params& params) {
    httplib::Headers headers;
    if (!cookie_.empty()) headers.emplace("Cookie", cookie_);
    auto result = http_.Post(path, headers, params);
    if (!result) return Record::object();
    for (auto [it, end] = result->headers.equal_range("Set-Cookie"); it != end; ++it)
      if (it->second.starts_with("HESHASESSION=")) cookie_ = it->second.substr(0, it->second.find(';'));
    return Record::parse(result->body, nullptr, false);
  }

 private:
  httplib::Client http_;
  std::string cookie_;
};

// The n-th fresh loopback address, each of a /24 of its own: 127.1.0.1,
// 127.1.1.1, … (up to 62,500 of them, below the flood's networks).
std::string address(int n) { return "127." + std::to_string(1 + n / 250) + "." + std::to_string(n % 250) + ".1"; }

bool succeeded(const Record& reply) {
  if (!reply.is_object()) return false;
  auto it = reply.find("success");
  return it != reply.end() && (*it == true || *it == 1 || *it == "1" || *it == "true");
}

std::string messageOf(const Record& reply) {
  if (!reply.is_object()) return "no reply";
  auto it = reply.find("message");
  return it != reply.end() && it->is_string() ? it->get<std::string>() : reply.dump();
}

std::size_t formBytes(const httplib::Params& params) { return httplib::detail::params_to_query_str(params).size(); }

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// The largest comment a server keeps: a title filling the body where it
// takes one; else every field at its ceiling (500 characters of content,
// 100 of contact, 50 of title, 20 of channel).
httplib::Params longTitleComment(int n) {
  httplib::Params p{{"qaType", "A"}, {"topicType", "1"}, {"content", repeated("意", 500)},
                    {"email", std::string(90, 'c') + std::to_string(n)}, {"channelType", "A"}, {"qaTitle", ""}};
  std::size_t title = 0;
  while (true) {
    p.find("qaTitle")->second.assign(title + 64, 't');
    if (formBytes(p) > kBodyBound - 64) break;
    title += 64;
  }
  p.find("qaTitle")->second.assign(title, 't');
  return p;
}
httplib::Params boundedComment(int n) {
  return {{"qaType", "A"},
          {"topicType", "1"},
          {"content", repeated("意", 500)},
          {"email", std::string(90, 'c') + std::to_string(n).substr(0, 10)},
          {"qaTitle", repeated("题", 50)},
          {"channelType", std::string(20, 'A')}};
}

// `count` roads from number `first`, each of four names `nameLength`
// characters long: Latin letters (the most characters a body carries) or
// Chinese ones (the most bytes kept for a name of bounded characters).
Record roads(int first, int count, std::size_t nameLength, bool chinese = false) {
  Record list = Record::array();
  for (int i = first; i < first + count; ++i) {
    std::string tag = std::to_string(i);
    auto name = [&](const char* latin, const char* han) {
      return repeated(chinese ? han : latin, nameLength - tag.size()) + tag;
    };
    list.push_back({{"provinceName", name("p", "省")},
                    {"cityName", name("c", "市")},
                    {"districtName", name("d", "区")},
                    {"roadName", name("r", "路")},
                    {"geoLat", "30.274100"},
                    {"geoLon", "120.165200"}});
  }
  return list;
}

struct Figures {
  int commentsKept = 0;
  double commentBytes = 0, commentsPerSecond = 0;
  int accountsMade = 0;
  double accountsPerSecond = 0;
  std::uintmax_t accountBytes = 0;
};

Figures measure(const std::string& program, const Paths& paths, int comments, int accounts) {
  Figures f;
  const fs::path data = fs::temp_directory_path() / ("bench_account_stored_" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::create_directories(data);
  // Each part runs on a server of its own over the same folder: a server
  // that stops copies its log into the database, whose size is then what
  // the part added.
  bool started = true;
  auto part = [&](const std::function<void(int port)>& run) {
    {
      hesha::bench::ServerProcess server(program, {"--data", data.string()}, {.quietErrors = true});
      if (!server.port()) {
        started = false;
        return std::uintmax_t{0};
      }
      run(server.port());
    }
    return fs::file_size(data / "citysim.sqlite3");
  };
  part([](int) {});  // the sample data, seeded on the first start

  // Comments, each from a fresh address.
  bool longTitles = false;
  const auto firstComment = part([&](int port) {
    longTitles = succeeded(Client(port, address(0)).post(paths.feedback, longTitleComment(0)));
    if (!longTitles) succeeded(Client(port, address(0)).post(paths.feedback, boundedComment(0)));
  });
  int kept = 0;
  const auto commented = part([&](int port) {
    const auto start = std::chrono::steady_clock::now();
    for (int n = 1; n < comments; ++n)
      kept += succeeded(
          Client(port, address(n)).post(paths.feedback, longTitles ? longTitleComment(n) : boundedComment(n)));
    f.commentsPerSecond = (comments - 1) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  f.commentsKept = kept + 1;
  f.commentBytes = kept > 0 ? static_cast<double>(commented - firstComment) / kept : 0;

  // One stranger's account, filled.
  const auto filled = part([&](int port) {
    Client stranger(port, address(comments));
    f.accountsMade += succeeded(stranger.post(paths.registration, {{"loginName", "filler"},
                                                                   {"password", platform::crypto::md5Hex("filler")},
                                                                   {"TEL", "13600000001"},
                                                                   {"email", "filler@stranger.cn"}}));
    // Roads: one a request with names as long as the body takes, where names are unbounded.
    std::size_t longest = 1;
    while (formBytes({{"ROADS_JSON", roads(100, 1, longest + 16).dump()}}) < kBodyBound - 64) longest += 16;
    int road = 0;
    while (succeeded(stranger.post(paths.roadAdd, {{"ROADS_JSON", roads(road, 1, longest).dump()}}))) ++road;
    // Else names at their ceiling, as many roads a request as the body carries.
    for (int batch = 8; road == 0 && batch > 0; --batch)
      while (formBytes({{"ROADS_JSON", roads(road, batch, 50, true).dump()}}) < kBodyBound - 64 &&
             succeeded(stranger.post(paths.roadAdd, {{"ROADS_JSON", roads(road, batch, 50, true).dump()}})))
        road += batch;
    // Places: an address and a phone text as long as the body takes, else every field at its ceiling.
    for (int place = 0;; ++place) {
      const std::string tag = std::to_string(place);
      httplib::Params p{{"servPosName", "n" + tag}, {"appId", "111"}, {"servPosType", "J"},
                        {"geoLat", "30.2" + tag},  {"geoLon", "120.16"}, {"address", ""}, {"officePhone", ""}};
      std::size_t length = 0;
      while (true) {
        p.find("address")->second.assign(length + 64, 'a');
        p.find("officePhone")->second.assign(length + 64, '1');
        if (formBytes(p) > kBodyBound - 64) break;
        length += 64;
      }
      p.find("address")->second.assign(length, 'a');
      p.find("officePhone")->second.assign(length, '1');
      if (!succeeded(stranger.post(paths.placeAdd, p))) {
        p.find("servPosName")->second = repeated("名", 50 - tag.size()) + tag;
        p.find("address")->second = repeated("址", 100);
        p.find("officePhone")->second = std::string(100, '1');
        if (!succeeded(stranger.post(paths.placeAdd, p))) break;
      }
    }
  });
  f.accountBytes = filled - commented;

  // Registrations, each from a fresh address.
  part([&](int port) {
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < accounts; ++n) {
      const std::string tag = std::to_string(n);
      f.accountsMade += succeeded(Client(port, address(comments + 1 + n))
                                      .post(paths.registration, {{"loginName", "s" + tag},
                                                                 {"password", platform::crypto::md5Hex("pw" + tag)},
                                                                 {"TEL", "13600000001"},
                                                                 {"email", "s" + tag + "@stranger.cn"}}));
    }
    f.accountsPerSecond = accounts / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  fs::remove_all(data);
  if (!started) std::fprintf(stderr, "bench_account_stored: %s did not start\n", program.c_str());
  return f;
}

struct Flood {
  int registered = 0, commented = 0;
  double registrationSeconds = 0, commentSeconds = 0;
  std::string newcomer, owner;
};

Flood floodOfAFewNetworks(const std::string& program, const Paths& paths) {
  Flood f;
  const fs::path data = fs::temp_directory_path() / ("bench_account_flood_" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::create_directories(data);
  {
    hesha::bench::ServerProcess server(program, {"--data", data.string()}, {.quietErrors = true});
    const int port = server.port();
    if (port) {
      // 334 addresses in 127.250.1.0/24 and 127.250.2.0/24, four tries each
      // but the last two (1,334 in all), an address's tries one after another.
      std::vector<std::string> sessions;
      auto begin = std::chrono::steady_clock::now();
      for (int a = 0; a < 334; ++a) {
        const std::string from = "127.250." + std::to_string(1 + a / 167) + "." + std::to_string(1 + a % 167);
        for (int n = 0; n < (a < 332 ? 4 : 3); ++n) {
          const std::string tag = std::to_string(a) + "x" + std::to_string(n);
          Client flooder(port, from);
          if (succeeded(flooder.post(paths.registration, {{"loginName", "fl" + tag},
                                                          {"password", platform::crypto::md5Hex("pw" + tag)},
                                                          {"TEL", "13600000001"},
                                                          {"email", "fl" + tag + "@flood.cn"}}))) {
            ++f.registered;
            sessions.push_back(flooder.session());
          }
        }
      }
      f.registrationSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      // 11,000 comments from the first of those addresses, over the accounts in turn.
      begin = std::chrono::steady_clock::now();
      Client one(port, "127.250.1.1");
      for (int n = 0; n < 11'000 && !sessions.empty(); ++n) {
        one.setSession(sessions[static_cast<std::size_t>(n) % sessions.size()]);
        f.commented += succeeded(one.post(paths.feedback, {{"qaType", "A"}, {"topicType", "6"}, {"content", "刷屏"}}));
      }
      f.commentSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      // Everyone else.
      f.newcomer = messageOf(Client(port, "127.251.0.1")
                                 .post(paths.registration, {{"loginName", "newcomer"},
                                                            {"password", platform::crypto::md5Hex("newcomer1")},
                                                            {"TEL", "13600000002"},
                                                            {"email", "newcomer@hesha-city.cn"}}));
      Client owner(port, "127.252.0.1");
      owner.post(paths.login, {{"loginName", "hesha"}, {"password", platform::crypto::md5Hex("hesha2024")}});
      f.owner = messageOf(owner.post(paths.feedback, {{"qaType", "A"}, {"topicType", "1"}, {"content", "公交很准时"}}));
    }
  }
  fs::remove_all(data);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int comments = 12'000, accounts = 1'500;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--comments" || arg == "--accounts") && i + 1 < argc)
      (arg == "--comments" ? comments : accounts) = std::atoi(argv[++i]);
    else if (arg.starts_with("--"))
      std::fprintf(stderr, "bench_account_stored: %s ignored\n", arg.c_str());  // Google Benchmark's flags
    else
      programs.push_back(arg);
  }
  if (programs.empty()) programs.push_back(HESHA_CITYSIM_PROGRAM);
  auto config = platform::store::readPlist(fs::path(HESHA_RESOURCES_DIR) / "LocalCfg.plist");
  if (!config) {
    std::fprintf(stderr, "bench_account_stored: no configuration\n");
    return 1;
  }
  citysim::Router router(*config);
  const Paths paths{router.pathOf("Hesha_User_FeedBack").value_or("/"),
                    router.pathOf("Hesha_User_Register").value_or("/"), router.pathOf("Hesha_Road_Add").value_or("/"),
                    router.pathOf("Hesha_WebService_Add").value_or("/"), router.pathOf("Hesha_User_Login").value_or("/")};
  for (const auto& program : programs) {
    const Figures f = measure(program, paths, comments, accounts);
    const bool commentsStop = f.commentsKept < comments, accountsStop = f.accountsMade < accounts + 1;
    const double dayComments = commentsStop ? f.commentsKept : f.commentsPerSecond * 86400;
    const double dayAccounts = accountsStop ? f.accountsMade : f.accountsPerSecond * 86400;
    const double commentDay = dayComments * f.commentBytes, accountDay = dayAccounts * static_cast<double>(f.accountBytes);
    std::printf("%s\n", program.c_str());
    std::printf("  comments:      %d of %d kept (%s), %.0f bytes each, %.0f a second\n", f.commentsKept, comments,
                commentsStop ? "stopped" : "no stop", f.commentBytes, f.commentsPerSecond);
    std::printf("  registrations: %d of %d made (%s), %.0f a second\n", f.accountsMade, accounts + 1,
                accountsStop ? "stopped" : "no stop", f.accountsPerSecond);
    std::printf("  one account:   %.1f KB of road and place favourites\n", static_cast<double>(f.accountBytes) / 1e3);
    std::printf("  one day:       comments %.2f GB%s + accounts %.2f GB%s = %.2f GB\n", commentDay / 1e9,
                commentsStop ? "" : " (no bound: at that rate)", accountDay / 1e9,
                accountsStop ? "" : " (no bound: at that rate)", (commentDay + accountDay) / 1e9);
    const Flood flood = floodOfAFewNetworks(program, paths);
    std::printf("  the flood:     1334 registrations from 334 addresses of two /24s: %d made (%.1f s); 11000 comments "
                "from one address over them: %d kept (%.1f s)\n",
                flood.registered, flood.registrationSeconds, flood.commented, flood.commentSeconds);
    std::printf("  then:          a newcomer's registration: %s; the owner's comment: %s\n", flood.newcomer.c_str(),
                flood.owner.c_str());
  }
  return 0;
}
