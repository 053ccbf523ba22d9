// The stand-in server's request reading (query, form body, cookies) and each
// method's parameters. The request goes through the server's one in-process
// entry, which its HTTP layer calls for every request it reads.
//
// The input is text:
//   line 1  the endpoint: its configuration key ("Hesha_BusTime_Query"), a
//           dispatch operation as "method SERVICE_NAME", or a fixed path;
//           anything else picks one by a hash of the line
//   line 2  flags: L with a live session of a sample user; G or P that HTTP
//           method instead of the endpoint's own; Q the parameters in the
//           query (always so for a GET); T a body that is not a form
//   line 3  the Cookie header
//   rest    the parameters, form-encoded as the app sends them
//
// HESHA_FUZZ_LIST=1: print the names line 1 may give, one a line, and exit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/log.h"
#include "platform/store/plist.h"
#include "server/citysim.h"
#include "server/sample_users.h"

namespace {

struct Target {
  std::string name;  // what line 1 says to pick it
  std::string httpMethod;
  std::string path;
  std::string fixedParams;  // a dispatch operation's own names, before the input's
};

struct Server {
  std::unique_ptr<citysim::CitySim> sim;
  std::vector<Target> targets;
  std::string session;  // "HESHASESSION=..." of the sample citizen

  Server() {
    // Quiet: every message is still formatted, only errors printed.
    platform::base::setLogLevel(platform::base::LogLevel::Error);
    const char* resources = std::getenv("HESHA_RESOURCES");
    auto config = platform::store::readPlist(std::string(resources ? resources : "resources") + "/LocalCfg.plist");
    if (!config) std::abort();
    // A fixed time: what a run finds, a rerun finds again.
    sim = std::make_unique<citysim::CitySim>(*config, citysim::CitySimOptions{.now = [] { return 1796083200; }});
    std::string dispatchPath = sim->router().pathOf("HttpSeverName").value_or("");
    for (auto& endpoint : sim->endpoints()) targets.push_back({endpoint.key, endpoint.httpMethod, endpoint.path, ""});
    for (auto& [method, service] : sim->router().dispatchOperations())
      targets.push_back(
          {method + " " + service, "POST", dispatchPath, "method=" + method + "&SERVICE_NAME=" + service});
  }

  // A live session of the sample citizen; a new one when an input ended it.
  const std::string& liveSession() {
    citysim::Request probe;
    probe.cookies.emplace(std::string(citysim::Sessions::kCookieName), session.substr(session.find('=') + 1));
    if (session.empty() || !sim->sessions().currentUser(probe)) {
      citysim::Reply reply;
      session =
          std::string(citysim::Sessions::kCookieName) + "=" + sim->sessions().setSessionFor(citysim::kCitizenId, reply);
    }
    return session;
  }

  const Target& pick(std::string_view line) const {
    for (const auto& t : targets)
      if (t.name == line) return t;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : line) hash = (hash ^ c) * 16777619u;
    return targets[hash % targets.size()];
  }
};

// The next line of the input, without its "\n"; the rest stays in text.
std::string_view nextLine(std::string_view& text) {
  auto end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::getenv("HESHA_FUZZ_LIST")) {
    Server server;
    for (const auto& t : server.targets)
      std::printf("%s %s %s\n", t.name.c_str(), t.httpMethod.c_str(), t.path.c_str());
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Server server;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const Target& target = server.pick(nextLine(text));
  std::string_view flags = nextLine(text);
  std::string_view cookie = nextLine(text);
  std::string params = target.fixedParams;
  if (!params.empty() && !text.empty()) params += '&';
  params += text;

  citysim::RawRequest request;
  request.httpMethod = flags.find('G') != std::string_view::npos   ? "GET"
                       : flags.find('P') != std::string_view::npos ? "POST"
                                                                   : target.httpMethod;
  request.target = target.path;
  request.host = "127.0.0.1:8787";
  request.cookie = cookie;
  if (flags.find('L') != std::string_view::npos)
    request.cookie = server.liveSession() + (cookie.empty() ? "" : "; ") + request.cookie;
  if (request.httpMethod == "GET" || flags.find('Q') != std::string_view::npos) {
    request.target += "?" + params;
  } else {
    request.contentType =
        flags.find('T') != std::string_view::npos ? "text/plain" : "application/x-www-form-urlencoded; charset=utf-8";
    request.body = params;
  }
  citysim::Reply reply = server.sim->serve(request);
  // Every answer is a status the HTTP layer can send, and JSON unless it is a file or a page.
  if (reply.status < 100 || reply.status > 599) std::abort();
  if (reply.contentType.empty() && !nlohmann::json::accept(reply.body)) std::abort();
  return 0;
}
