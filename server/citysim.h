#pragma once
// hesha-citysim, the stand-in city server: it answers the app's server
// methods on loopback at the paths that the app's configuration gives, from
// its own SQLite state and a deterministic sample city.
//
// Tests start it in-process on a free port:
//   citysim::CitySim sim(config, {.dataDir = tmp.path()});
//   sim.start(0);
//   auto appConfig = citysim::configForPort(config, sim.port());
// Requests are served on the server's own worker threads, several at a time
// (server/http_server.h); start() and stop() belong to the thread that owns
// the object. Add handlers to router() before start().
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "server/account_support.h"
#include "server/mailbox.h"
#include "server/router.h"
#include "server/sample_city.h"
#include "server/sessions.h"
#include "server/store.h"

namespace citysim {

// The most a request body may hold, whatever its content type: a longer one
// is refused (413) from its headers, before any of it is read. A body of
// unknown length (chunked) is refused too (411): nothing the app sends has one.
inline constexpr std::size_t kMaxRequestBody = 8 * 1024;
// The most a request line (method, target, version) and each header line may
// hold, and how many headers a request may have: past them the request is
// refused (414, 431) before more of it is read. A refused request closes its
// connection.
inline constexpr std::size_t kMaxRequestLine = 8 * 1024;
inline constexpr std::size_t kMaxHeaderLine = 8 * 1024;
inline constexpr std::size_t kMaxHeaderCount = 64;

struct CitySimOptions {
  std::filesystem::path dataDir{};  // its SQLite state; empty: a private temporary folder, removed at the end
  std::uint32_t seed = 1;           // chooses the sample city
  WallSeconds now{};                // empty: the process clock (a test's virtual clock when one is installed)
  std::filesystem::path mapsDir{};  // city packages of the geographic service; empty: the build's (defaultMapsDir)
  // From the server's own configuration, never the app's: the secret that
  // social-network access tokens are signed and checked with. Empty: a random
  // one for this server's run.
  std::string shareIssuerSecret{};
  // Seconds a client has for each request, head and body, from when the
  // server awaits it (on a kept-alive connection: from the previous reply);
  // a connection that takes longer is closed.
  double requestSeconds = 10;
  // How many wrong passwords and codes are heard, and how often codes may be
  // asked for (server/account_support.h).
  AccountLimits accountLimits{};
};

// One request as it comes off the wire, before anything in it is decoded.
struct RawRequest {
  std::string httpMethod;   // "GET", "POST"
  std::string target;       // the path, percent-encoded, with its "?query" if any
  std::string contentType;  // a form body is read only under application/x-www-form-urlencoded
  std::string body;
  std::string cookie;  // the Cookie header
  std::string host;    // the Host header
  std::string peer;    // the address the connection comes from
};

class CitySim {
 public:
  // config: the app's configuration (LocalCfg.plist): base addresses, method
  // paths, the DES initialisation vector and the address of the social
  // networks' authorisation endpoint (SHARE_AUTHORIZE_ADDR), which this server
  // also plays. Throws when the state cannot be opened.
  explicit CitySim(const platform::base::Record& config, CitySimOptions options = {});
  ~CitySim();
  CitySim(const CitySim&) = delete;
  CitySim& operator=(const CitySim&) = delete;

  // Listens on 127.0.0.1:port; 0 takes a free port. False when the port cannot
  // be bound or the server already runs.
  bool start(int port = 0);
  // The bound port; 0 when not running.
  int port() const;
  // Stops serving and waits for the worker threads. Safe to call twice.
  void stop();

  // Answers one request in-process, as the HTTP layer does for each request
  // it reads (which calls this): the query and a form body decoded, the
  // cookies read, the session's user found, then the router's answer. Any
  // thread; never throws.
  Reply serve(const RawRequest& request);
  // Every path serve() answers (the router's and the social networks'
  // authorisation page).
  std::vector<Endpoint> endpoints() const;

  Router& router();
  Sessions& sessions();
  Store& store();
  // The mail the server has "sent" (password recovery codes): the file
  // mailbox.jsonl in its data folder.
  Mailbox& mailbox();
  const SampleCity& city() const;
  // The DES initialisation vector shared with the app (its DES_IV).
  const std::string& desIv() const;
  // The secret social-network tokens are signed with (tests issue tokens as the network).
  const std::string& shareIssuerSecret() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A copy of the configuration whose server base addresses (user, map, traffic,
// geographic service, courier site) and the social networks' authorisation address point at
// 127.0.0.1:port, each keeping its path (and its final "/" or the lack of it).
// Absent addresses stay absent.
platform::base::Record configForPort(platform::base::Record config, int port);

}  // namespace citysim
