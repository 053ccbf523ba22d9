/*
 * Runs the sample city's server. Impl opens a state folder and its database, seeds the store and
 * sample users, and registers every method group on one Router. serve turns each raw HTTP request
 * into a Request: it decodes the path, reads query and form parameters, reads cookies and looks up
 * the session user. It then hands the request to the share-login endpoint or to the router.
 * CitySim owns Impl, runs an HttpServer between start and stop, and turns thrown exceptions into a
 * 500 reply. configForPort points the configured base addresses at a local port.
 */
#include "server/citysim.h"

#include <fcntl.h>
#include <httplib.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "server/http_server.h"
#include "server/methods.h"
#include "server/sample_users.h"
#include "server/share_network.h"

namespace citysim {

using platform::base::Record;

namespace {

// The config keys whose addresses configForPort rewrites to the local server; any other key is
// left as it is.
constexpr const char* kBaseKeys[] = {"HttpServerUserAddr", "HttpServerMapAddr",    "HttpSeverMapTrafficAddr",
                                     "HttpServerGeoAddr",  "SHARE_AUTHORIZE_ADDR", "ExpressSiteAddr"};

// mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder. Impl
// removes that folder on destruction only when it made it.
std::filesystem::path makeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "hesha-citysim-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder for the server's state");
  return pattern;
}

// The state holds password digests and live session ids: the folder is the
// server's alone (0700) and so is the database (0600; SQLite gives its
// journal files the same mode). Tightened on every start, as a folder kept
// from an older build may be wider.
std::filesystem::path databaseIn(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  const std::filesystem::path file = dir / "citysim.sqlite3";
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string name = file.string() + suffix;
    // Only the main database file (empty suffix) is created here; journal files are tightened only
    // if they already exist, and any file that cannot be opened is skipped.
    int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC | (*suffix ? 0 : O_CREAT), 0600);
    if (fd < 0) continue;
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  return file;
}

// "a=1; b=2" -> {a: 1, b: 2}; the first of repeated names wins.
Params parseCookies(std::string_view header) {
  // Parts without "=" or with an empty name are dropped, so "a=1; =x; flag" yields only a.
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
  // Members are initialised in declaration order, so ownDataDir is set before dataDir reads it,
  // and store and now exist before sessions takes them.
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
        shareAuthorizePath(basePath(platform::base::textOf(config, kShareAuthorizeKey))),
        requestSeconds(options.requestSeconds) {
    // basePath() gives the address's path as a folder; the endpoint is the path itself.
    if (shareAuthorizePath.size() > 1) shareAuthorizePath.pop_back();
    // Seeding runs before mail is sent and sample users are added, since both work on the seeded
    // store.
    store.seed(now());
    // Mail a kill left waiting goes out now.
    mailbox.sendFrom(store, options.accountLimits.mailKept);
    seedSampleUsers(store, city, options.seed, now());
    addSystemMethods(router, store);
    addMapSearch(router, store, city);
    addAccountMethods(router, {store, sessions, mailbox, now, shareIssuerSecret, options.accountLimits});
    const std::filesystem::path mapsDir = options.mapsDir.empty() ? defaultMapsDir() : options.mapsDir;
    // A single traffic load feeds the road lookup, which is shared by the inbox, traffic and
    // trip-planning methods.
    auto traffic = loadTraffic(mapsDir / "hesha.citypack", options.seed);
    const RoadLookup roads = roadLookupOf(traffic, now);
    addInboxMethods(router, store, now, roads.state);
    addFrameMethods(router, store, options.seed, now);
    addIntercityMethods(router, options.seed, now);
    addGeoMethods(router, config, mapsDir, options.seed, now);
    addBusMethods(router, {store, city, mapsDir, options.seed, now, desIv});
    addTrafficMethods(router, {store, traffic, options.seed, now});
    addTripPlanningMethods(router, {store, now, roads});
    addCourierSite(router, platform::base::textOf(config, "ExpressSiteAddr"));
    addParkingMethods(router, {city, mapsDir, options.seed, now});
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
    // Passing false keeps "+" in the path as it is; only percent escapes are decoded.
    request.path = httplib::detail::decode_url(std::string(target.substr(0, question)), false);
    // The query first, then a form body: the first of repeated names wins.
    httplib::Params params;
    if (question != std::string_view::npos)
      httplib::detail::parse_query_text(std::string(target.substr(question + 1)), params);
    for (const auto& [name, value] : params) request.params.emplace(name, value);
    // starts_with also accepts a content type with parameters such as "; charset=UTF-8".
    if (in.contentType.starts_with("application/x-www-form-urlencoded")) {
      params.clear();
      httplib::detail::parse_query_text(in.body, params);
      for (const auto& [name, value] : params) request.params.emplace(name, value);
    }
    request.cookies = parseCookies(in.cookie);
    // The session user is looked up only after cookies and parameters are filled in, since
    // currentUser reads the request.
    request.user = sessions.currentUser(request);
    request.host = in.host;
    request.peer = in.peer;
    // An unconfigured endpoint leaves the path as "/", so the size check keeps it from capturing
    // the root path.
    return shareAuthorizePath.size() > 1 && request.path == shareAuthorizePath
               ? authorizeShareLogin(request, shareIssuerSecret, now())
               : router.handle(request);
  }

  // The declaration order below is the construction order the Impl constructor relies on;
  // reordering these members breaks it.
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

  const double requestSeconds;
  // Non-null only between a successful start and stop.
  std::unique_ptr<HttpServer> http;  // while it runs
};

CitySim::CitySim(const Record& config, CitySimOptions options)
    : impl_(std::make_unique<Impl>(config, std::move(options))) {}

// Stops listening before Impl and the store it serves from are destroyed.
CitySim::~CitySim() { stop(); }

bool CitySim::start(int port) {
  auto& impl = *impl_;
  // A second start while already running fails, and the existing listener is kept.
  if (impl.http) return false;
  impl.http = HttpServer::listen(
      port, [this](const RawRequest& request) { return serve(request); }, impl.requestSeconds);
  if (!impl.http) return false;
  platform::base::logInfo("citysim: listening on 127.0.0.1:{}", impl.http->port());
  return true;
}

// Returns 0 while the server is not listening.
int CitySim::port() const { return impl_->http ? impl_->http->port() : 0; }

void CitySim::stop() { impl_->http.reset(); }

Reply CitySim::serve(const RawRequest& request) {
  try {
    return impl_->serve(request);
  } catch (const std::exception& e) {
    // The query may hold passwords: only the path goes to the log.
    std::string_view path = request.target;
    platform::base::logError("citysim: {} {} failed: {}", request.httpMethod, path.substr(0, path.find('?')), e.what());
    // The client sees only a generic message with status 500; the details stay in the log.
    return Reply::failure("服务器出错，请稍后再试", 500);
  }
}

// The share-login endpoint is served outside the router, so it is appended here only when it is
// configured.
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
