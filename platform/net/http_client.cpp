#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/base/record.h"
#include "platform/base/run_loop.h"
#include "platform/net/idle_watch.h"
#include "platform/store/atomic_file.h"
#include "platform/store/sandbox.h"

namespace platform::net {

namespace {

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ASCII only, as header names and schemes are: no locale look-up for each byte of each header.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (asciiLower(text[i]) != asciiLower(prefix[i])) return false;
  return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && startsWithNoCase(a, b); }

bool isAbsoluteUrl(std::string_view url) {
  return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

std::string normalizedBase(std::string base) {
  if (!base.empty() && base.back() != '/') base += '/';
  return base;
}

// "application/json; charset=utf-8" -> "application/json".
std::string mediaType(std::string_view contentType) {
  auto semi = contentType.find(';');
  if (semi != std::string_view::npos) contentType = contentType.substr(0, semi);
  while (!contentType.empty() && std::isspace(static_cast<unsigned char>(contentType.front())))
    contentType.remove_prefix(1);
  while (!contentType.empty() && std::isspace(static_cast<unsigned char>(contentType.back())))
    contentType.remove_suffix(1);
  std::string out(contentType);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool isJsonMediaType(const std::string& type) {
  return type == "application/json" || type == "text/json" || type == "text/javascript";
}

bool isBlank(std::string_view body) {
  for (unsigned char c : body)
    if (!std::isspace(c)) return false;
  return true;
}

// The path a log line may show: no query (it may carry keys) and no host.
std::string_view pathForLog(std::string_view url) { return url.substr(0, url.find_first_of("?#")); }

Error transportError(CURLcode rc) {
  using namespace error_code;
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return Error::make(kTimedOut, "The request timed out.");
    case CURLE_COULDNT_CONNECT:
      return Error::make(kCannotConnect, "Could not connect to the server.");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Error::make(kCannotFindHost, "A server with the specified hostname could not be found.");
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return Error::make(kConnectionLost, "The network connection was lost.");
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Error::make(kBadURL, "Bad URL.");
    default:
      return Error::make(kUnknown, curl_easy_strerror(rc));
  }
}

constexpr int kMaxRedirects = 10;

// "https://Host:8443/a/b" -> "https://host:8443": what a redirect must keep to re-send a form.
std::string originOf(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  auto end = url.find_first_of("/?#", scheme + 3);
  std::string origin(url.substr(0, end));
  for (char& c : origin) c = asciiLower(c);
  if (origin.find(':', scheme + 3) == std::string::npos) origin += origin.starts_with("https") ? ":443" : ":80";
  return origin;
}

Error cancelledError() { return Error::make(error_code::kCancelled, "cancelled"); }

DataResponse dataResponse(long status, std::string contentType, std::string body) {
  DataResponse r;
  r.status = static_cast<int>(status);
  r.contentType = std::move(contentType);
  if (status < 200 || status > 299) {
    r.error = Error::make(error_code::kBadServerResponse, fmt::format("Request failed: status {}", status), r.status);
    return r;
  }
  r.data = std::move(body);
  return r;
}

std::string acceptLanguageFor(const std::vector<std::string>& languages) {
  std::string out;
  double q = 1.0;
  for (const auto& lang : languages) {
    if (!out.empty()) out += ", ";
    out += fmt::format("{};q={:.1g}", lang, q);
    q = std::max(0.5, q - 0.1);
  }
  return out;
}

std::string userAgentFor(const UserAgentInfo& ua) {
  return fmt::format("{}/{} ({}; iOS {}; Scale/{:.2f})", ua.appName, ua.version, ua.deviceModel, ua.systemVersion,
                     ua.scale);
}

enum class Kind { Json, Data };

// One request. `finished` decides, once, who delivers its completion: the
// worker when the transfer ends, or cancelAll() when it comes first.
struct Call {
  uint64_t id = 0;
  Kind kind = Kind::Json;
  std::string method;  // method and url change as the worker follows a redirect
  std::string url;
  // "POST http://host/path", as first asked: what a cancel on another thread
  // logs, since the worker may be rewriting method and url at that moment.
  std::string asked;
  std::string body;
  std::vector<std::string> headerLines;
  long timeoutMs = 60'000;
  double totalSeconds = 0;  // 0: no bound on the whole request
  int redirects = 0;
  bool followRedirects = true;
  Completion done;
  DataCompletion dataDone;
  std::function<void(double, double)> progress;
  std::atomic<bool> finished{false};

  // Worker thread only.
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string received;
  double lastProgress = -1;
  // The time-out counts idle time: it restarts whenever a byte goes either way.
  IdleWatch idle;
  bool idleTimedOut = false;
  std::size_t maxBytes = kMaxJsonReplyBytes;  // of the body; kMaxDataReplyBytes for data
  bool tooLarge = false;                      // a body past maxBytes: stopped reading
  bool setCookie = false;                     // a reply header set or dropped a cookie
};

// Field `index` of a Netscape cookie line (tab-separated: domain, subdomains,
// path, secure, expiry, name, value).
std::string_view cookieField(std::string_view line, int index) {
  for (int field = 0; field < index && !line.empty(); ++field) {
    auto tab = line.find('\t');
    line = tab == std::string_view::npos ? std::string_view{} : line.substr(tab + 1);
  }
  return line.substr(0, line.find('\t'));
}

// The live cookies of a share as Netscape cookie-file lines (session cookies
// too: their expiry is 0). One a server has just dropped may still be listed,
// already expired: it is left out.
std::string cookieFileText(CURLSH* share) {
  std::string text;
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_SHARE, share);
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(e, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
    const long long now = static_cast<long long>(std::time(nullptr));
    for (curl_slist* l = list; l; l = l->next) {
      const std::string expiry(cookieField(l->data, 4));
      const long long expires = std::strtoll(expiry.c_str(), nullptr, 10);
      if (expires != 0 && expires <= now) continue;
      (text += l->data) += '\n';
    }
    curl_slist_free_all(list);
  }
  curl_easy_cleanup(e);
  return text.empty() ? text : "# Netscape HTTP Cookie File\n" + text;
}

void loadCookieFileText(CURLSH* share, std::string_view text) {
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_SHARE, share);
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string line(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Comments are skipped, but an HttpOnly cookie's line starts with "#HttpOnly_".
    if (line.empty() || (line.front() == '#' && !line.starts_with("#HttpOnly_"))) continue;
    curl_easy_setopt(e, CURLOPT_COOKIELIST, line.c_str());
  }
  curl_easy_cleanup(e);
}

std::atomic<size_t> liveEverywhere{0};

}  // namespace

Response jsonResponse(long status, std::string contentType, std::string body) {
  Response r;
  r.status = static_cast<int>(status);
  r.contentType = std::move(contentType);
  if (status < 200 || status > 299) {
    r.error = Error::make(error_code::kBadServerResponse, fmt::format("Request failed: status {}", status), r.status);
    return r;
  }
  std::string type = mediaType(r.contentType);
  if (isBlank(body) && (type.empty() || isJsonMediaType(type))) return r;
  if (!isJsonMediaType(type)) {
    r.error = Error::make(error_code::kBadServerResponse,
                          fmt::format("Request failed: unacceptable content type \"{}\"", type), r.status);
    return r;
  }
  auto parsed = base::parseRecord(body);
  if (parsed.is_discarded()) {
    r.error = Error::make(error_code::kCannotParse, "The reply is not valid JSON, or nests too deeply.", r.status);
    return r;
  }
  r.hasBody = true;
  r.parsed = std::make_shared<const base::Record>(std::move(parsed));
  return r;
}

struct HttpClient::Impl {
  explicit Impl(std::string baseAddress) : base(std::move(baseAddress)) {}

  std::string base;

  mutable std::mutex mutex;  // guards the fields up to `stopping`
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::string> languages{"zh-Hans-CN", "en"};
  UserAgentInfo userAgent;
  double timeout = 60;
  std::shared_ptr<const base::Clock> idleClock = std::make_shared<base::SystemClock>();
  std::deque<std::shared_ptr<Call>> queued;        // waiting for the worker to pick them up
  std::map<uint64_t, std::shared_ptr<Call>> live;  // started and not yet finished
  uint64_t nextId = 1;
  bool stopping = false;

  CURLSH* share = nullptr;
  std::mutex cookieFileMutex;  // orders the cookie file's writes; guards cookieFileName
  std::string cookieFileName;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;
  CURLM* multi = nullptr;
  std::thread worker;
  std::unordered_map<CURL*, std::shared_ptr<Call>> running;  // worker thread only
  // Easy handles of finished transfers, set up and ready for the next (worker
  // thread only). Reused as they are, never reset: a reset handle with the
  // cookie engine on leaks in libcurl 7.88.
  std::vector<CURL*> spare;
  static constexpr size_t kSpareHandles = 4;

  void setHeader(const std::string& name, const std::string& value) {
    for (auto it = headers.begin(); it != headers.end(); ++it) {
      if (equalsNoCase(it->first, name)) {
        if (value.empty())
          headers.erase(it);
        else
          it->second = value;
        return;
      }
    }
    if (!value.empty()) headers.emplace_back(name, value);
  }

  void submit(std::shared_ptr<Call> call) {
    {
      std::lock_guard lock(mutex);
      call->id = nextId++;
      call->idle = IdleWatch(idleClock, static_cast<double>(call->timeoutMs) / 1000.0, call->totalSeconds);
      for (const auto& [name, value] : headers) call->headerLines.push_back(name + ": " + value);
      live.emplace(call->id, call);
      ++liveEverywhere;
      queued.push_back(std::move(call));
    }
    curl_multi_wakeup(multi);
  }

  // Hands the result to the main loop unless the call was already finished
  // (cancelled). The completion is moved into the posted task so that what it
  // captures is released on the main thread.
  template <typename Result>
  void finish(const std::shared_ptr<Call>& call, Result result) {
    if (call->finished.exchange(true)) return;
    const int status = result.status, code = result.error.code;
    {
      // Posted before the call stops counting as in flight: whoever waits for
      // nothing in flight and then runs the main loop finds the reply there.
      std::lock_guard lock(mutex);
      post(call, std::move(result));  // the main loop may take it while this thread writes the log
      liveEverywhere -= live.erase(call->id);
      wakeMainLoop();
    }
    if (code == 0)
      base::logDebug("http {} {} -> {}", call->method, pathForLog(call->url), status);
    else
      base::logDebug("http {} {} -> {} (error {})", call->method, pathForLog(call->url), status, code);
  }

  // Once a request stops counting as in flight, the main loop looks again:
  // a loop waiting for nothing in flight may have run the reply already
  // (posted just before the count dropped), or there was no reply to post,
  // and it would sleep on until something else came. Under `mutex`, so that
  // whoever sees the request gone from `live` finds the wake-up posted.
  static void wakeMainLoop() {
    base::RunLoop::main().post([] {});
  }

  static void post(const std::shared_ptr<Call>& call, Response result) {
    if (!call->done) return;
    base::RunLoop::main().post([done = std::move(call->done), r = std::move(result)] { done(r); });
  }
  static void post(const std::shared_ptr<Call>& call, DataResponse result) {
    if (!call->dataDone) return;
    base::RunLoop::main().post([done = std::move(call->dataDone), r = std::move(result)] { done(r); });
  }

  void cancel(const std::shared_ptr<Call>& call) {
    if (call->finished.exchange(true)) return;
    base::logDebug("http {} cancelled", call->asked);
    if (call->kind == Kind::Json) {
      Response r;
      r.error = cancelledError();
      post(call, std::move(r));
    } else {
      DataResponse r;
      r.error = cancelledError();
      post(call, std::move(r));
    }
  }

  void cancelAll() {
    std::vector<std::shared_ptr<Call>> calls;
    {
      std::lock_guard lock(mutex);
      for (auto& [id, call] : live) calls.push_back(call);  // in request order
      live.clear();
      queued.clear();
      for (auto& call : calls) cancel(call);
      // Counted out once their cancellations are on the main loop, as in finish().
      if (!calls.empty()) {
        liveEverywhere -= calls.size();
        wakeMainLoop();
      }
    }
    curl_multi_wakeup(multi);
  }

  // Writes the cookie file (if the client keeps one) from the cookies held now.
  void saveCookies() {
    std::lock_guard lock(cookieFileMutex);
    if (cookieFileName.empty()) return;
    if (!store::writeFileAtomically(store::Sandbox::cookies() / cookieFileName, cookieFileText(share), 0600))
      base::logError("http: the cookie file could not be written");
  }

  // ---- worker thread ----

  static size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* call = static_cast<Call*>(user);
    const std::string_view line(data, size * count);
    if (startsWithNoCase(line, "set-cookie:")) call->setCookie = true;
    // A reply that says it is too long is refused before a byte of its body is read.
    constexpr std::string_view kLength = "content-length:";
    if (startsWithNoCase(line, kLength) &&
        std::strtoull(std::string(line.substr(kLength.size())).c_str(), nullptr, 10) > call->maxBytes) {
      call->tooLarge = true;
      return 0;
    }
    return size * count;
  }

  static size_t onData(char* data, size_t size, size_t count, void* user) {
    auto* call = static_cast<Call*>(user);
    if (call->finished) return 0;  // cancelled: stop reading
    if (call->received.size() + size * count > call->maxBytes) {
      call->tooLarge = true;
      return 0;
    }
    call->received.append(data, size * count);
    return size * count;
  }

  static int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t ulNow) {
    auto* call = static_cast<Call*>(user);
    // A cancelled transfer is not aborted from here: onData stops reading and
    // the worker drops the transfer on its next turn (sweepCancelled). An
    // abort from this callback just as the transfer ends makes libcurl
    // (7.88) skip its end-of-transfer clean-up, and the decoder of a
    // compressed reply stays allocated for good.
    if (call->finished) return 0;
    call->idle.saw(dlNow + ulNow);
    if (call->idle.expired()) {
      call->idleTimedOut = true;
      return 1;
    }
    double now = static_cast<double>(dlNow);
    if (call->progress && dlNow > 0 && now != call->lastProgress) {
      call->lastProgress = now;
      call->progress(now, static_cast<double>(dlTotal));
    }
    return 0;
  }

  // A spare handle, or a new one with what every transfer of the client sets.
  CURL* takeHandle() {
    if (!spare.empty()) {
      CURL* e = spare.back();
      spare.pop_back();
      return e;
    }
    CURL* e = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // cookie engine on, in memory only
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Redirects are followed by hand (followRedirect) so that each hop is judged.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Compressed replies, but not brotli: servers compress small replies
    // with it far slower than the transfer itself takes on a fast link.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onData);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
    return e;
  }

  // Everything a transfer sets of its own is set on every start, so that
  // nothing of a handle's previous transfer carries over.
  void start(const std::shared_ptr<Call>& call) {
    CURL* e = takeHandle();
    call->easy = e;
    for (const auto& line : call->headerLines) call->headers = curl_slist_append(call->headers, line.c_str());
    curl_easy_setopt(e, CURLOPT_URL, call->url.c_str());
    // The time-out bounds idle time, not the whole transfer (onProgress),
    // which only a request's own total bound does.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, call->timeoutMs);
    call->idle.start();
    curl_easy_setopt(e, CURLOPT_WRITEDATA, call.get());
    curl_easy_setopt(e, CURLOPT_HEADERDATA, call.get());
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, call.get());
    if (call->method == "POST") {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(call->body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, call->body.data());
    } else {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, call->headers);
    running.emplace(e, call);
    curl_multi_add_handle(multi, e);
  }

  // Ends the transfer's libcurl side (the caller drops it from `running`). The
  // handle of a transfer that ran to its end is kept for the next one.
  void discard(Call& call, bool reuse = false) {
    curl_multi_remove_handle(multi, call.easy);
    if (reuse && spare.size() < kSpareHandles) {
      // Nothing may point into the call once it is gone.
      curl_easy_setopt(call.easy, CURLOPT_HTTPHEADER, nullptr);
      curl_easy_setopt(call.easy, CURLOPT_WRITEDATA, nullptr);
      curl_easy_setopt(call.easy, CURLOPT_HEADERDATA, nullptr);
      curl_easy_setopt(call.easy, CURLOPT_XFERINFODATA, nullptr);
      curl_easy_setopt(call.easy, CURLOPT_POSTFIELDS, nullptr);
      curl_easy_setopt(call.easy, CURLOPT_POSTFIELDSIZE, -1L);
      curl_easy_setopt(call.easy, CURLOPT_HTTPGET, 1L);
      spare.push_back(call.easy);
    } else {
      curl_easy_cleanup(call.easy);
    }
    curl_slist_free_all(call.headers);
    call.easy = nullptr;
    call.headers = nullptr;
  }

  // Follows a redirect (see redirectRefusal) by starting the call again at
  // the new address. Answers the error that ends the call instead, or
  // nothing when the call was started again.
  std::optional<Error> followRedirect(const std::shared_ptr<Call>& call, long status, const std::string& location) {
    if (++call->redirects > kMaxRedirects)
      return Error::make(error_code::kTooManyRedirects, "Too many redirects.", static_cast<int>(status));
    if (auto refusal = redirectRefusal(call->method, static_cast<int>(status), call->url, location))
      return Error::make(error_code::kRedirectRefused, *refusal, static_cast<int>(status));
    if (call->method == "POST" && status != 307 && status != 308) {
      call->method = "GET";
      call->body.clear();
      std::erase_if(call->headerLines, [](const std::string& line) { return startsWithNoCase(line, "Content-Type:"); });
    }
    call->url = location;
    call->received.clear();
    call->lastProgress = -1;
    start(call);
    return std::nullopt;
  }

  void completed(CURL* easy, CURLcode rc) {
    auto it = running.find(easy);
    if (it == running.end()) return;
    std::shared_ptr<Call> call = it->second;
    running.erase(it);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* type = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
    std::string contentType = type ? type : "";
    char* redirect = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect);
    std::string location =
        redirect && (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) ? redirect : "";
    // On disk before the reply is seen, so that a crash after it loses no cookie.
    if (call->setCookie) {
      call->setCookie = false;
      saveCookies();
    }
    if (rc == CURLE_OK && !location.empty() && !call->finished && !call->followRedirects && call->kind == Kind::Data) {
      discard(*call, true);
      DataResponse r;
      r.status = static_cast<int>(status);
      r.contentType = std::move(contentType);
      r.location = location;
      finish(call, std::move(r));
      return;
    }
    if (rc == CURLE_OK && !location.empty() && !call->finished) {
      discard(*call, true);
      std::optional<Error> refused = followRedirect(call, status, location);
      if (!refused) return;
      if (call->kind == Kind::Json) {
        Response r;
        r.status = static_cast<int>(status);
        r.error = std::move(*refused);
        finish(call, std::move(r));
      } else {
        DataResponse r;
        r.status = static_cast<int>(status);
        r.error = std::move(*refused);
        finish(call, std::move(r));
      }
      return;
    }

    // The reply goes to the main loop first; the handle is put away after.
    struct Discard {
      Impl& impl;
      Call& call;
      bool reuse;
      ~Discard() { impl.discard(call, reuse); }
    } discardAfter{*this, *call, rc == CURLE_OK};
    if (rc == CURLE_ABORTED_BY_CALLBACK && call->idleTimedOut) rc = CURLE_OPERATION_TIMEDOUT;
    if (call->kind == Kind::Json) {
      Response r;
      if (call->tooLarge) {
        r.status = static_cast<int>(status);
        r.error = Error::make(error_code::kDataTooLarge, "The reply is too long.", r.status);
      } else if (rc != CURLE_OK) {
        r.status = static_cast<int>(status);
        r.error = transportError(rc);
        r.error.status = r.status;
      } else {
        r = jsonResponse(status, std::move(contentType), std::move(call->received));
      }
      finish(call, std::move(r));
    } else {
      DataResponse r;
      if (call->tooLarge) {
        r.status = static_cast<int>(status);
        r.error = Error::make(error_code::kDataTooLarge, "The reply is too long.", r.status);
      } else if (rc != CURLE_OK) {
        r.status = static_cast<int>(status);
        r.error = transportError(rc);
        r.error.status = r.status;
      } else {
        r = dataResponse(status, std::move(contentType), std::move(call->received));
      }
      finish(call, std::move(r));
    }
  }

  // Wakes up no later than the first idle time-out that may fall due (on a
  // virtual idle clock, no later than it would if that clock were real).
  int pollMilliseconds() const {
    long wait = 1000;
    for (const auto& [easy, call] : running) wait = std::min(wait, call->idle.millisecondsLeft());
    return static_cast<int>(wait);
  }

  // Drops transfers whose calls were cancelled from another thread.
  void sweepCancelled() {
    for (auto it = running.begin(); it != running.end();) {
      auto& call = it->second;
      if (call->finished) {
        discard(*call);
        it = running.erase(it);
      } else {
        ++it;
      }
    }
  }

  void run() {
    for (;;) {
      std::deque<std::shared_ptr<Call>> incoming;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        incoming.swap(queued);
      }
      for (auto& call : incoming)
        if (!call->finished) start(call);
      sweepCancelled();

      int stillRunning = 0;
      curl_multi_perform(multi, &stillRunning);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE) completed(msg->easy_handle, msg->data.result);

      curl_multi_poll(multi, nullptr, 0, pollMilliseconds(), nullptr);
    }
    for (auto& [easy, call] : running) discard(*call);
    running.clear();
    for (CURL* e : spare) curl_easy_cleanup(e);
    spare.clear();
  }

  static void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->shareLocks[data].lock();
  }
  static void unlockShare(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->shareLocks[data].unlock();
  }
};

HttpClient::HttpClient(std::string baseAddress)
    : base_(normalizedBase(std::move(baseAddress))), impl_(std::make_unique<Impl>(base_)) {
  initCurlOnce();
  auto& d = *impl_;
  d.setHeader("Accept", "application/json");
  d.setHeader("Accept-Language", acceptLanguageFor(d.languages));
  d.setHeader("User-Agent", userAgentFor(d.userAgent));

  d.share = curl_share_init();
  curl_share_setopt(d.share, CURLSHOPT_LOCKFUNC, &Impl::lockShare);
  curl_share_setopt(d.share, CURLSHOPT_UNLOCKFUNC, &Impl::unlockShare);
  curl_share_setopt(d.share, CURLSHOPT_USERDATA, impl_.get());
  curl_share_setopt(d.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  d.multi = curl_multi_init();
  d.worker = std::thread([impl = impl_.get()] { impl->run(); });
}

HttpClient::~HttpClient() {
  impl_->cancelAll();
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  curl_multi_wakeup(impl_->multi);
  impl_->worker.join();
  curl_multi_cleanup(impl_->multi);
  curl_share_cleanup(impl_->share);
}

std::shared_ptr<HttpClient> HttpClient::shared(const std::string& baseAddress) {
  // Never destroyed: the shared clients outlive every screen, and their
  // workers must not be torn down while static destructors run.
  static auto* mutex = new std::mutex;
  static auto* clients = new std::map<std::string, std::shared_ptr<HttpClient>>;
  std::lock_guard lock(*mutex);
  auto& slot = (*clients)[normalizedBase(baseAddress)];
  if (!slot) slot = std::make_shared<HttpClient>(baseAddress);
  return slot;
}

std::string HttpClient::urlFor(std::string_view path) const {
  if (isAbsoluteUrl(path)) return std::string(path);
  if (!base_.empty() && !path.empty() && path.front() == '/') path.remove_prefix(1);
  return base_ + std::string(path);
}

void HttpClient::setDefaultHeader(const std::string& name, const std::string& value) {
  std::lock_guard lock(impl_->mutex);
  impl_->setHeader(name, value);
}

std::string HttpClient::defaultHeader(std::string_view name) const {
  std::lock_guard lock(impl_->mutex);
  for (const auto& [n, v] : impl_->headers)
    if (equalsNoCase(n, name)) return v;
  return {};
}

void HttpClient::setPreferredLanguages(const std::vector<std::string>& languages) {
  std::lock_guard lock(impl_->mutex);
  impl_->languages = languages;
  impl_->setHeader("Accept-Language", acceptLanguageFor(languages));
}

void HttpClient::setUserAgentInfo(const UserAgentInfo& info) {
  std::lock_guard lock(impl_->mutex);
  impl_->userAgent = info;
  impl_->setHeader("User-Agent", userAgentFor(info));
}

void HttpClient::setTimeout(double seconds) {
  std::lock_guard lock(impl_->mutex);
  impl_->timeout = seconds > 0 ? seconds : 60;
}

double HttpClient::timeout() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->timeout;
}

void HttpClient::setIdleClock(std::shared_ptr<const base::Clock> clock) {
  std::lock_guard lock(impl_->mutex);
  impl_->idleClock = clock ? std::move(clock) : std::make_shared<base::SystemClock>();
}

namespace {

long timeoutMsFor(const RequestOptions& options, double clientTimeout) {
  double seconds = options.timeoutSeconds > 0 ? options.timeoutSeconds : clientTimeout;
  return std::max(1L, static_cast<long>(seconds * 1000.0));
}

std::shared_ptr<Call> makeCall(Kind kind, std::string method, std::string url, const RequestOptions& options,
                               double clientTimeout) {
  auto call = std::make_shared<Call>();
  call->kind = kind;
  call->method = std::move(method);
  call->url = std::move(url);
  call->asked = fmt::format("{} {}", call->method, pathForLog(call->url));
  call->timeoutMs = timeoutMsFor(options, clientTimeout);
  call->totalSeconds = std::max(0.0, options.totalSeconds);
  call->progress = options.progress;
  call->followRedirects = options.followRedirects;
  for (const auto& [name, value] : options.headers) call->headerLines.push_back(name + ": " + value);
  return call;
}

}  // namespace

void HttpClient::post(std::string_view path, const Params& params, Completion done, const RequestOptions& options) {
  auto call = makeCall(Kind::Json, "POST", urlFor(path), options, timeout());
  call->body = formEncode(params);
  call->headerLines.push_back("Content-Type: application/x-www-form-urlencoded; charset=utf-8");
  call->headerLines.push_back("Expect:");  // no 100-continue round trip for larger forms
  call->done = std::move(done);
  impl_->submit(std::move(call));
}

void HttpClient::get(std::string_view path, const Params& params, Completion done, const RequestOptions& options) {
  std::string url = urlFor(path);
  if (!params.empty()) {
    auto q = url.find('?');
    if (q == std::string::npos)
      url += '?';
    else if (url.back() != '?' && url.back() != '&')
      url += '&';
    url += formEncode(params);
  }
  auto call = makeCall(Kind::Json, "GET", std::move(url), options, timeout());
  call->done = std::move(done);
  impl_->submit(std::move(call));
}

void HttpClient::getData(std::string_view url, DataCompletion done, const RequestOptions& options) {
  auto call = makeCall(Kind::Data, "GET", urlFor(url), options, timeout());
  call->maxBytes = options.maxBytes > 0 ? std::min(options.maxBytes, kMaxDataReplyBytes) : kMaxDataReplyBytes;
  call->dataDone = std::move(done);
  impl_->submit(std::move(call));
}

std::optional<std::string> redirectRefusal(std::string_view method, int status, std::string_view from,
                                           std::string_view to) {
  if (startsWithNoCase(from, "https://") && !startsWithNoCase(to, "https://"))
    return "Redirect from https to http refused.";
  if (method == "POST" && (status == 307 || status == 308) && originOf(from) != originOf(to))
    return "A form is not re-sent to another server.";
  return std::nullopt;
}

void HttpClient::cancelAll() { impl_->cancelAll(); }

size_t requestsInFlightEverywhere() { return liveEverywhere.load(); }

size_t HttpClient::requestsInFlight() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->live.size();
}

void HttpClient::storeCookies(std::string fileName) {
  std::lock_guard lock(impl_->cookieFileMutex);
  impl_->cookieFileName = std::move(fileName);
  if (auto text = store::readWholeFile(store::Sandbox::cookies() / impl_->cookieFileName))
    loadCookieFileText(impl_->share, *text);
}

void HttpClient::clearCookies(const std::vector<std::string>& keeping) {
  std::lock_guard lock(impl_->cookieFileMutex);
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_SHARE, impl_->share);
  // libcurl forgets cookies only all at once: the kept ones are read out
  // first, as cookie-file lines with every attribute, and put back.
  std::vector<std::string> kept;
  curl_slist* list = nullptr;
  if (!keeping.empty() && curl_easy_getinfo(e, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
    for (curl_slist* l = list; l; l = l->next)
      if (std::ranges::find(keeping, cookieField(l->data, 5)) != keeping.end()) kept.emplace_back(l->data);
    curl_slist_free_all(list);
  }
  curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL");
  for (const auto& line : kept) curl_easy_setopt(e, CURLOPT_COOKIELIST, line.c_str());
  curl_easy_cleanup(e);
  if (!impl_->cookieFileName.empty() && !store::writeFileAtomically(store::Sandbox::cookies() / impl_->cookieFileName,
                                                                    cookieFileText(impl_->share), 0600))
    base::logError("http: the cookie file could not be written");
}

std::vector<std::string> HttpClient::cookieNames() const {
  std::vector<std::string> names;
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_SHARE, impl_->share);
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(e, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
    for (curl_slist* l = list; l; l = l->next)
      if (auto name = cookieField(l->data, 5); !name.empty()) names.emplace_back(name);
    curl_slist_free_all(list);
  }
  curl_easy_cleanup(e);
  return names;
}

}  // namespace platform::net
