#pragma once
// The stand-in server's router. Every path it answers comes from the app's
// configuration: a server method is registered by its configuration key and
// reached at the user server's base path plus the path configured under that
// key, so the app and the server can never disagree about where a method is.
//
// Handlers run on the HTTP server's worker threads, several at a time; they
// must guard any state they share. Register every handler before the server
// starts.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/record.h"

namespace citysim {

class FaultInjector;

using Params = std::map<std::string, std::string, std::less<>>;

// What a handler sees of one HTTP request.
struct Request {
  std::string httpMethod;  // "GET" or "POST"
  std::string path;        // without the query
  Params params;           // decoded form body or query (UTF-8); the first of repeated names
  Params cookies;
  // The user of the request's session; set from the session cookie only, never
  // from a parameter that a client sends.
  std::optional<std::int64_t> user;
  std::string host;  // the Host header: "127.0.0.1:8787"
  std::string peer;  // the address the request came from ("127.0.0.1"); empty in-process

  std::string param(std::string_view name, std::string_view fallback = {}) const;
  bool has(std::string_view name) const { return params.find(name) != params.end(); }
};

// A file that a reply sends as its body, read from disk as the peer takes it
// so that no reply holds a copy of it. The handler opens it, and so answers
// for a file it cannot read; it stays open while a reply holds it.
class ReplyFile {
 public:
  // Nothing when the path is no regular file that can be read.
  static std::shared_ptr<const ReplyFile> open(const std::string& path);
  ~ReplyFile();
  ReplyFile(const ReplyFile&) = delete;
  ReplyFile& operator=(const ReplyFile&) = delete;

  int descriptor() const { return fd_; }
  std::uint64_t size() const { return size_; }
  // The whole file, for a caller that serves replies in-process.
  std::string readAll() const;

 private:
  ReplyFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

// One reply: a status and a JSON body, plus any cookies to set.
struct Reply {
  int status = 200;
  std::string body;                     // serialised JSON, or the bytes of a file
  std::vector<std::string> setCookies;  // values of Set-Cookie headers
  std::string contentType;              // empty: JSON
  std::vector<std::pair<std::string, std::string>> headers;
  bool byteRanges = false;  // a file: the server answers Range requests from body (or file)
  // Set: the body is this file's bytes, and `body` stays empty.
  std::shared_ptr<const ReplyFile> file;
  // A failing server (FaultInjector): the first byte waits this long, and a
  // cut reply closes the connection halfway through its body.
  double delaySeconds = 0;
  bool cutShort = false;

  static Reply json(const platform::base::Record& body, int status = 200);
  // {"success":false,"message":...} with the given status.
  static Reply failure(std::string_view message, int status = 200);
};

inline constexpr std::string_view kJsonContentType = "application/json;charset=UTF-8";

using Handler = std::function<Reply(const Request&)>;

// A path the router answers and the HTTP method it takes there.
struct Endpoint {
  std::string httpMethod;
  std::string path;
  std::string key;  // the configuration key, or the path for a fixed page
};

// The path part of a base address, always ending in "/": a client resolves
// method paths against the base as a folder, with or without its final "/".
// "http://127.0.0.1:8787/hesha" -> "/hesha/"; an address without a path -> "/".
std::string basePath(std::string_view address);

class Router {
 public:
  // config: the app's configuration record (base addresses and method paths).
  explicit Router(const platform::base::Record& config);
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // A server method: form-encoded POST at the user server's base path plus the
  // path configured under methodKey. Returns false (and logs) when the key is
  // not configured, so the method cannot be reached.
  bool on(std::string_view methodKey, Handler handler);
  // A configured method that a client opens as a page: GET with a query.
  bool onGet(std::string_view methodKey, Handler handler);
  // An operation of the dispatch method, chosen by its `method` and
  // `SERVICE_NAME` parameters.
  void onDispatch(std::string_view method, std::string_view serviceName, Handler handler);
  // The map-cloud table search: GET at the map server's base path plus its
  // configured path.
  bool onMapSearch(Handler handler);
  // An endpoint of the geographic service: GET at the geographic server's
  // base path (HttpServerGeoAddr) plus the given path.
  bool onGeo(std::string_view path, Handler handler);

  // A page at a fixed path of this server (GET), outside every base address.
  void onPath(std::string path, Handler handler);

  // The full path a configured method answers at, or nothing when the key or
  // the user server's base address is not configured.
  std::optional<std::string> pathOf(std::string_view methodKey) const;

  // Every path answered, in path order; the dispatch method's path is among
  // them, its operations in dispatchOperations().
  std::vector<Endpoint> endpoints() const;
  // The dispatch method's operations as (method, SERVICE_NAME).
  std::vector<std::pair<std::string, std::string>> dispatchOperations() const;

  // Routes one request. An unknown path or operation is a 404 and a wrong HTTP
  // method a 405, both with a JSON body; a handler that throws gives a 500.
  // Every parameter of a server method or page must be UTF-8 text without a
  // NUL: anything else is refused (400, naming the parameter) before the
  // handler sees it, so no handler keeps or chokes on it. The geographic
  // endpoints refuse in their own shape.
  Reply handle(const Request& request) const;

  // Bad answers on purpose for a test (server/fault_plan.h); none unless a plan is set.
  FaultInjector& faults() const { return *faults_; }

 private:
  struct Route {
    std::string httpMethod;
    std::string key;  // configuration key, for the log
    Handler handler;  // empty for the dispatch method, which looks up dispatch_
    bool checksText = true;
  };
  bool add(std::string_view baseKey, std::string_view pathKey, std::string_view httpMethod, Handler handler);
  std::optional<std::string> resolve(std::string_view baseKey, std::string_view pathKey) const;
  Reply dispatch(const Request& request) const;

  Params config_;  // the configuration's text values
  std::map<std::string, Route, std::less<>> routes_;
  std::map<std::pair<std::string, std::string>, Handler, std::less<>> dispatch_;
  std::shared_ptr<FaultInjector> faults_;
};

}  // namespace citysim
