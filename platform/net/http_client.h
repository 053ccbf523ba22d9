#pragma once
// The HTTP client: one per server base address. Requests run on the client's
// own worker thread (libcurl, several transfers at once); every completion
// runs on the main run loop, never inside the call that started the request.
// Requests may be started and cancelled from any thread; the main thread must
// have claimed RunLoop::main() before the first request ends (each end is
// posted to it, with a completion or without).
//
// Ownership and lifetime: a client is held by shared_ptr. Destroying a client
// cancels what it still has in flight: each such completion is still
// delivered, on the main loop, as cancelled (-999). The shared clients from
// shared() live for the whole process.
//
// Cookies that a server sets are kept in memory per client and sent back on
// later requests of the same client only; a client may also keep them on
// disk (storeCookies). Nothing here logs parameter values, cookies or
// headers: only the method, the path and the status.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/params.h"
#include "platform/net/response.h"

namespace platform::base {
class Clock;
}

namespace platform::net {

// What the User-Agent header says about the app and the device.
struct UserAgentInfo {
  std::string appName = "Hesha";
  std::string version = "1.0";
  std::string deviceModel = "Linux Simulator";
  std::string systemVersion = "8.0";
  double scale = 2.0;
};

// Per-request settings; zero or empty means the client's default.
struct RequestOptions {
  double timeoutSeconds = 0;
  // A bound on the whole request, from when it is asked for to its end,
  // however steadily bytes come (0: none): past it the request fails as
  // timed out (-1001). On the client's idle clock.
  double totalSeconds = 0;
  // Extra headers for this request only (a Range header to resume a download).
  std::vector<std::pair<std::string, std::string>> headers;
  // Called on the worker thread as bytes arrive: (received, expected or 0 when unknown).
  std::function<void(double received, double expected)> progress;
  // A data request's bound on its body when lower than kMaxDataReplyBytes
  // (0: that): a longer body fails (kDataTooLarge) and what came is dropped.
  std::size_t maxBytes = 0;
  // False: a redirect of a data request is not followed but answered, with
  // its status and the address it points to (DataResponse::location), so
  // that the caller can decide about each hop itself.
  bool followRedirects = true;
};

using Completion = std::function<void(const Response&)>;
using DataCompletion = std::function<void(const DataResponse&)>;

// Redirects are followed as the platform does (301, 302 and 303 turn a POST
// into a GET without a body; 307 and 308 keep the method and body), with two
// limits: never from https to http, and a form is re-sent only to the same
// scheme, host and port. Answers why a redirect from one address to another
// is refused (-1022), or nothing when it may be followed.
std::optional<std::string> redirectRefusal(std::string_view method, int status, std::string_view from,
                                           std::string_view to);

// What a finished transfer of a JSON request ends with: the acceptance rule
// of Response applied to the status, content type and body that arrived.
Response jsonResponse(long status, std::string contentType, std::string body);

// Requests of every client started and not yet completed or cancelled (a
// headless run waits for them before it lets time pass).
size_t requestsInFlightEverywhere();

class HttpClient {
 public:
  // A base address without a final "/" gets one.
  explicit HttpClient(std::string baseAddress);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // One client per base address for the whole process, created on first use
  // (safe when several threads ask first at once).
  static std::shared_ptr<HttpClient> shared(const std::string& baseAddress);

  const std::string& baseAddress() const { return base_; }
  // An absolute http(s) address is used as it is; anything else is appended
  // to the base address (a leading "/" does not double the slash).
  std::string urlFor(std::string_view path) const;

  // Sent with every request. By default: Accept "application/json",
  // Accept-Language from the preferred languages, User-Agent from the
  // user-agent info. An empty value removes the header.
  void setDefaultHeader(const std::string& name, const std::string& value);
  std::string defaultHeader(std::string_view name) const;
  // Most preferred first; sent as "zh-Hans-CN;q=1, en;q=0.9" (the default list).
  void setPreferredLanguages(const std::vector<std::string>& languages);
  // "%s/%s (%s; iOS %s; Scale/%0.2f)": app name, version, device model, system version, scale.
  void setUserAgentInfo(const UserAgentInfo& info);

  // Time-out of requests that give none of their own (60 s unless set). It
  // counts idle time, as the platform's request time-outs do: a request
  // fails (-1001) once no byte has moved either way for that long, however
  // long the whole transfer takes.
  void setTimeout(double seconds);
  double timeout() const;
  // The clock that idle time is counted on: the system's monotonic clock
  // unless set. A test sets a virtual one, so that a request goes idle only
  // when the test moves it. Requests started after the call use it.
  void setIdleClock(std::shared_ptr<const base::Clock> clock);

  // Form-encoded POST (application/x-www-form-urlencoded, UTF-8) of params to path.
  void post(std::string_view path, const Params& params, Completion done, const RequestOptions& options = {});
  // GET of path with params in the query string (joined with "&" when path has a query already).
  void get(std::string_view path, const Params& params, Completion done, const RequestOptions& options = {});
  // GET of raw bytes (images, pages, style sheets); url may be absolute or
  // relative to the base address. At most kMaxDataReplyBytes (or the
  // options' lower maxBytes): a longer body fails (kDataTooLarge) and what
  // came of it is dropped.
  void getData(std::string_view url, DataCompletion done, const RequestOptions& options = {});
  // A missing completion is allowed: the request runs and nothing is called.

  // Every queued or running request of this client completes with an empty
  // record and -999 on the main loop. Other clients are not touched. Any thread.
  void cancelAll();
  // Requests started and not yet completed or cancelled.
  size_t requestsInFlight() const;

  // Keeps this client's cookies on disk as well, like the phone's cookie
  // store: in <sandbox>/Library/Cookies/<fileName>, a Netscape cookie file
  // that only the app may read (0600 from its creation). The file's cookies,
  // session cookies included, are loaded now; the file is written again
  // before the completion of every reply that set a cookie, so a crash loses
  // none. The sandbox is looked up at each write.
  void storeCookies(std::string fileName);
  // Forgets every cookie but those named in `keeping` (exact names), in
  // memory and in the cookie file if there is one: the file is left with the
  // kept cookies alone, or empty.
  void clearCookies(const std::vector<std::string>& keeping = {});
  // Names of the cookies this client holds (tests; values are never exposed).
  std::vector<std::string> cookieNames() const;

 private:
  struct Impl;
  std::string base_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::net
