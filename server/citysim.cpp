#include "server/citysim.h"

#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "server/methods.h"
#include "server/sample_users.h"
#include "server/share_network.h"

namespace citysim {

using platform::base::Record;

namespace {

constexpr const char* kBaseKeys[] = {"HttpServerUserAddr", "HttpServerMapAddr",    "HttpSeverMapTrafficAddr",
                                     "HttpServerGeoAddr",  "SHARE_AUTHORIZE_ADDR", "ExpressSiteAddr"};

std::filesystem::path makeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "hesha-citysim-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder for the server's state");
  return pattern;
}

std::filesystem::path databaseIn(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  return dir / "citysim.sqlite3";
}

// "a=1; b=2" -> {a: 1, b: 2}; the first of repeated names wins.
Params parseCookies(std::string_view header) {
  Params cookies;
  while (!header.empty()) {
    auto end = header.find(';');
    std::string_view part = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    auto eq = part.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    cookies.emplace(std::string(part.substr(0, eq)), std::string(part.substr(eq + 1)));
  }
  return cookies;
}

}  // namespace

struct CitySim::Impl {
  Impl(const Record& config, CitySimOptions options)
      : ownDataDir(options.dataDir.empty()),
        dataDir(ownDataDir ? makeTempDir() : options.dataDir),
        now(options.now ? std::move(options.now) : WallSeconds([] {
          using namespace std::chrono;
          return duration_cast<seconds>(platform::base::clock().wallNow().time_since_epoch()).count();
        })),
        store(databaseIn(dataDir)),
        sessions(store, now),
        mailbox(dataDir / Mailbox::kFileName),
        city(options.seed),
        router(config),
        desIv(platform::base::textOf(config, "DES_IV")),
        shareIssuerSecret(options.shareIssuerSecret.empty() ? randomIssuerSecret() : options.shareIssuerSecret),
        shareAuthorizePath(basePath(platform::base::textOf(config, kShareAuthorizeKey))) {
    // basePath() gives the address's path as a folder; the endpoint is the path itself.
    if (shareAuthorizePath.size() > 1) shareAuthorizePath.pop_back();
    store.seed(now());
    seedSampleUsers(store, city, options.seed, now());
    addSystemMethods(router, store);
    addMapSearch(router, store, city);
    addAccountMethods(router, {store, sessions, mailbox, now, shareIssuerSecret});
    auto traffic =
        loadTraffic((options.mapsDir.empty() ? defaultMapsDir() : options.mapsDir) / "hesha.citypack", options.seed);
    const RoadLookup roads = roadLookupOf(traffic, now);
    addInboxMethods(router, store, now, roads.state);
    addFrameMethods(router, store, options.seed, now);
    addIntercityMethods(router, options.seed, now);
    addGeoMethods(router, config, options.mapsDir.empty() ? defaultMapsDir() : options.mapsDir, options.seed, now);
    addBusMethods(
        router, {store, city, options.mapsDir.empty() ? defaultMapsDir() : options.mapsDir, options.seed, now, desIv});
    addTrafficMethods(router, {store, traffic, options.seed, now});
    addTripPlanningMethods(router, {store, now, roads});
    addCourierSite(router, platform::base::textOf(config, "ExpressSiteAddr"));
    addParkingMethods(router, {city, options.mapsDir.empty() ? defaultMapsDir() : options.mapsDir, options.seed, now});
  }

  ~Impl() {
    if (ownDataDir) {
      std::error_code ec;
      std::filesystem::remove_all(dataDir, ec);
    }
  }

  Reply serve(const RawRequest& in) {
    Request request;
    request.httpMethod = in.httpMethod;
    std::string_view target = in.target;
    auto question = target.find('?');
    request.path = httplib::detail::decode_url(std::string(target.substr(0, question)), false);
    // The query first, then a form body: the first of repeated names wins.
    httplib::Params params;
    if (question != std::string_view::npos)
      httplib::detail::parse_query_text(std::string(target.substr(question + 1)), params);
    for (const auto& [name, value] : params) request.params.emplace(name, value);
    if (in.contentType.starts_with("application/x-www-form-urlencoded")) {
      params.clear();
      httplib::detail::parse_query_text(in.body, params);
      for (const auto& [name, value] : params) request.params.emplace(name, value);
    }
    request.cookies = parseCookies(in.cookie);
    request.user = sessions.currentUser(request);
    request.host = in.host;
    return shareAuthorizePath.size() > 1 && request.path == shareAuthorizePath
               ? authorizeShareLogin(request, shareIssuerSecret, now())
               : router.handle(request);
  }

  const bool ownDataDir;
  const std::filesystem::path dataDir;
  WallSeconds now;
  Store store;
  Sessions sessions;
  Mailbox mailbox;
  SampleCity city;
  Router router;
  const std::string desIv;
  const std::string shareIssuerSecret;
  std::string shareAuthorizePath;  // "/" when not configured

  httplib::Server server;
  std::thread thread;
  std::atomic<bool> finished{false};
  int port = 0;
};

CitySim::CitySim(const Record& config, CitySimOptions options)
    : impl_(std::make_unique<Impl>(config, std::move(options))) {
  auto& server = impl_->server;
  auto serve = [this](const httplib::Request& in, httplib::Response& out) {
    Reply reply = this->serve(RawRequest{in.method, in.target, in.get_header_value("Content-Type"), in.body,
                                         in.get_header_value("Cookie"), in.get_header_value("Host")});
    // A failing server on purpose (FaultInjector): nothing moves for a while.
    if (reply.delaySeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(reply.delaySeconds));
    // A file's 200 is left to the library, which answers a Range request with 206 or 416.
    if (!(reply.byteRanges && reply.status == 200)) out.status = reply.status;
    for (const auto& cookie : reply.setCookies) out.set_header("Set-Cookie", cookie);
    for (const auto& [name, value] : reply.headers) out.set_header(name.c_str(), value);
    const std::string type = reply.contentType.empty() ? std::string(kJsonContentType) : reply.contentType;
    if (reply.cutShort) {
      // The length promises the whole body; the connection closes after half of it.
      auto body = std::make_shared<std::string>(std::move(reply.body));
      out.set_content_provider(body->size(), type, [body](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset > 0 || body->size() < 2) return false;
        sink.write(body->data(), body->size() / 2);
        return true;
      });
      return;
    }
    out.set_content(reply.body, type.c_str());
  };
  // Small replies would otherwise wait for the client's delayed acknowledgement.
  server.set_tcp_nodelay(true);
  // stop() waits for idle keep-alive connections to time out; keep that wait short.
  server.set_keep_alive_timeout(1);
  // Bodies are judged by their headers before a byte of them is read.
  server.set_payload_max_length(kMaxRequestBody);
  server.set_pre_routing_handler([](const httplib::Request& in, httplib::Response& out) {
    int refused = 0;
    if (in.has_header("Transfer-Encoding"))
      refused = 411;
    else if (std::strtoull(in.get_header_value("Content-Length").c_str(), nullptr, 10) > kMaxRequestBody)
      refused = 413;
    if (!refused) return httplib::Server::HandlerResponse::Unhandled;
    out.status = refused;
    out.set_header("Connection", "close");  // the unread body must not pass for a next request
    out.set_content(Reply::failure(refused == 413 ? "request body too large" : "length required").body,
                    std::string(kJsonContentType).c_str());
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get(".*", serve);
  server.Post(".*", serve);
  // What the library answers by itself (other HTTP methods, bad requests) gets a JSON body too.
  server.set_error_handler(httplib::Server::Handler([](const httplib::Request&, httplib::Response& out) {
    if (out.body.empty())
      out.set_content(Reply::failure(out.status == 404 ? "no such method" : "bad request").body,
                      std::string(kJsonContentType).c_str());
  }));
}

CitySim::~CitySim() { stop(); }

bool CitySim::start(int port) {
  auto& impl = *impl_;
  if (impl.thread.joinable()) return false;
  int bound =
      port == 0 ? impl.server.bind_to_any_port("127.0.0.1") : (impl.server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return false;
  impl.finished = false;
  impl.thread = std::thread([&impl] {
    impl.server.listen_after_bind();
    impl.finished = true;
  });
  // The socket already listens; wait only until stop() can reach the accept loop.
  while (!impl.server.is_running() && !impl.finished) std::this_thread::yield();
  impl.port = bound;
  platform::base::logInfo("citysim: listening on 127.0.0.1:{}", bound);
  return true;
}

int CitySim::port() const { return impl_->thread.joinable() ? impl_->port : 0; }

void CitySim::stop() {
  auto& impl = *impl_;
  if (!impl.thread.joinable()) return;
  impl.server.stop();
  impl.thread.join();
  impl.port = 0;
}

Reply CitySim::serve(const RawRequest& request) {
  try {
    return impl_->serve(request);
  } catch (const std::exception& e) {
    // The query may hold passwords: only the path goes to the log.
    std::string_view path = request.target;
    platform::base::logError("citysim: {} {} failed: {}", request.httpMethod, path.substr(0, path.find('?')), e.what());
    return Reply::failure("server error", 500);
  }
}

std::vector<Endpoint> CitySim::endpoints() const {
  auto all = impl_->router.endpoints();
  if (impl_->shareAuthorizePath.size() > 1)
    all.push_back({"GET", impl_->shareAuthorizePath, std::string(kShareAuthorizeKey)});
  return all;
}

Router& CitySim::router() { return impl_->router; }
Sessions& CitySim::sessions() { return impl_->sessions; }
Store& CitySim::store() { return impl_->store; }
Mailbox& CitySim::mailbox() { return impl_->mailbox; }
const SampleCity& CitySim::city() const { return impl_->city; }
const std::string& CitySim::desIv() const { return impl_->desIv; }
const std::string& CitySim::shareIssuerSecret() const { return impl_->shareIssuerSecret; }

Record configForPort(Record config, int port) {
  for (const char* key : kBaseKeys) {
    if (!config.is_object() || !config.contains(key) || !config[key].is_string()) continue;
    std::string address = config[key].get<std::string>();
    std::string_view rest = address;
    auto scheme = rest.find("://");
    if (scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
    auto slash = rest.find('/');
    std::string path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));
    config[key] = "http://127.0.0.1:" + std::to_string(port) + path;
  }
  return config;
}

}  // namespace citysim
