#pragma once
// The app's HTTP clients: one shared client per configured server — the user
// server, the map server and the traffic server — each asking for JSON
// (Accept: application/json) and naming the app in its User-Agent. Screens
// never use them directly; Account does.
//
// The shared clients are made on first use, one per server and base address,
// and live for the process: two servers configured with one base address
// still get a client each, so cancelling one server's requests never touches
// another's. The base address is read from the shared LocalCfg each time, so
// a changed configuration (tests) gets a client of its own.
//
// The user server's client keeps its cookies in the sandbox's cookie store
// (kUserCookieFile), so that a login outlives a restart of the app.
// Completions run on the main loop.
#include <memory>
#include <optional>
#include <string>

#include "platform/net/http_client.h"

class ApiClient : public platform::net::HttpClient {
 public:
  // Seconds a request may stay idle before it fails (-1001).
  static constexpr double kRequestTimeout = 60;
  // The user server's cookie file in the sandbox's cookie store.
  static constexpr const char* kUserCookieFile = "user-server.cookies";

  // A client for baseAddress with the app's headers.
  explicit ApiClient(const std::string& baseAddress);
  static std::shared_ptr<ApiClient> initWithBaseURL(const std::string& baseAddress);

  // Nothing when the base address is not configured.
  static std::shared_ptr<ApiClient> sharedClient();            // HttpServerUserAddr
  static std::shared_ptr<ApiClient> sharedMapClient();         // HttpServerMapAddr
  static std::shared_ptr<ApiClient> sharedGetTrafficClient();  // HttpSeverMapTrafficAddr

  // Which configured server a shared client talks to.
  enum class Server { User, Map, Traffic, Other };
  // The shared client of a server at a base address.
  static std::shared_ptr<ApiClient> sharedFor(const std::string& baseAddress, Server server = Server::Other);
};
