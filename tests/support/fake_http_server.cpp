/*
 * Runs an httplib server on a loopback port in a thread of its own and sends every GET, POST, PUT,
 * DELETE and PATCH to one handler, which records the request with its query, form body and cookies
 * decoded, then answers from the reply scripted for its exact path. The test thread and the
 * server's handler threads share Impl's mutex and condition variable: scripts, recordings and hold
 * bookkeeping are touched only under the mutex, and each change notifies the condition so waiters
 * on either side recheck. A held request parks its handler thread in holdUntilReleased until
 * releaseAll, releaseOne or the destructor lets it go.
 */
#include "tests/support/fake_http_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

namespace hesha::test {

namespace {

std::string lower(std::string s) {
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values;
  // header names are stored through this so header() matches any case.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Gives -1 for any non-hex character, which makes decodeComponent copy a malformed escape as it
// stands.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decodeComponent(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A '+' is read as a space, as form encoding does, so a literal plus has to arrive as %2B.
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// The first pair with that name wins; a missing name and an empty value both give "".
std::string valueIn(const RecordedRequest::Pairs& pairs, const std::string& name) {
  for (const auto& [n, v] : pairs)
    if (n == name) return v;
  return {};
}

// Splits on ';', drops leading spaces, and splits each part at its first '=': "a=1; b=x=y" gives a
// "1" and b "x=y"; parts without '=' are skipped and a repeated name keeps its last value.
std::map<std::string, std::string> parseCookies(const std::string& header) {
  std::map<std::string, std::string> out;
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(pos, end - pos);
    pos = end + 1;
    auto first = part.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    part = part.substr(first);
    auto eq = part.find('=');
    if (eq == std::string::npos) continue;
    out[part.substr(0, eq)] = part.substr(eq + 1);
  }
  return out;
}

// The port in host order; -1 for any other address family, so such sockets never match.
int portOf(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  return -1;
}

// Closes the connection a request came on, before anything is written. The
// server library does not hand out its sockets, so find it among our open
// files by its two ports. False when it cannot be found.
bool shutDownConnection(int localPort, int remotePort) {
  std::error_code ec;
  // With the error_code overload an unreadable /proc/self/fd yields no entries, and the search
  // gives false.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::string name = entry.path().filename().string();
    int fd = -1;
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    // Descriptors that are not sockets fail here, and the listening socket has no peer, so both
    // are skipped.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    // Both ports are needed: every accepted connection shares the server's local port, and only
    // the client's port tells them apart.
    if (portOf(local) == localPort && portOf(peer) == remotePort) return shutdown(fd, SHUT_RDWR) == 0;
  }
  return false;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(lower(name));
  return it == headers.end() ? std::string() : it->second;
}

std::string RecordedRequest::queryValue(const std::string& name) const { return valueIn(queryParams, name); }

std::string RecordedRequest::formValue(const std::string& name) const { return valueIn(form, name); }

RecordedRequest::Pairs FakeHttpServer::parseForm(const std::string& text) {
  RecordedRequest::Pairs out;
  size_t pos = 0;
  // Empty text gives no pairs; empty parts from "&&" or a trailing '&' are skipped, and a part
  // without '=' gets an empty value: "a=1&&b" gives (a,"1"), (b,"").
  while (pos <= text.size() && !text.empty()) {
    size_t end = text.find('&', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view part(text.data() + pos, end - pos);
    if (!part.empty()) {
      auto eq = part.find('=');
      if (eq == std::string_view::npos)
        out.emplace_back(decodeComponent(part), "");
      else
        out.emplace_back(decodeComponent(part.substr(0, eq)), decodeComponent(part.substr(eq + 1)));
    }
    if (end == text.size()) break;
    pos = end + 1;
  }
  return out;
}

struct FakeHttpServer::Impl {
  httplib::Server server;
  std::thread thread;

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, FakeReply> replies;
  std::vector<RecordedRequest> recorded;
  // Requests now parked in holdUntilReleased, both whole replies and held pieces.
  int held = 0;
  uint64_t releases = 0;  // bumped by releaseAll(): every hold taken before it ends
  // The held requests in arrival order, and those let go one at a time.
  std::vector<uint64_t> heldOrder;
  // Tickets releaseOne has let go; each waiter erases its own on waking.
  std::set<uint64_t> freed;
  uint64_t nextHold = 0;
  bool stopping = false;

  // Counts as held until the test releases this hold (or all, or the server stops).
  void holdUntilReleased(std::unique_lock<std::mutex>& lock) {
    // The snapshot of releases means only a releaseAll made after this hold began frees it; mine
    // is a ticket no other hold shares.
    uint64_t ticket = releases, mine = nextHold++;
    heldOrder.push_back(mine);
    ++held;
    changed.notify_all();
    // The wait gives up the mutex while parked, so the test thread can take it to release.
    changed.wait(lock, [&] { return stopping || releases != ticket || freed.count(mine) > 0; });
    // Leaving heldOrder is what releaseOne waits for, and the notify below wakes it and releaseAll
    // to recheck.
    heldOrder.erase(std::find(heldOrder.begin(), heldOrder.end(), mine));
    freed.erase(mine);
    --held;
    changed.notify_all();
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    // The query is taken raw from the target, after its first '?'.
    auto q = req.target.find('?');
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    r.queryParams = parseForm(r.query);
    for (const auto& [name, value] : req.headers) r.headers.emplace(lower(name), value);
    r.body = req.body;
    // A prefix test, so "application/x-www-form-urlencoded; charset=utf-8" in any case still
    // counts as a form.
    if (lower(req.get_header_value("Content-Type")).rfind("application/x-www-form-urlencoded", 0) == 0)
      r.form = parseForm(req.body);
    r.cookies = parseCookies(req.get_header_value("Cookie"));

    FakeReply reply;
    bool scripted = false;
    {
      std::unique_lock lock(mutex);
      recorded.push_back(std::move(r));
      // Replies are keyed by exact path; the query plays no part, and on() adds the leading slash
      // a key needs.
      auto it = replies.find(req.path);
      if (it != replies.end()) {
        // Copied under the lock, so a later on() cannot change a reply already chosen.
        reply = it->second;
        scripted = true;
      }
      // The request is recorded before it is held, so requests() and requestCount() already
      // include it while it waits.
      if (scripted && reply.hold) holdUntilReleased(lock);
    }
    changed.notify_all();

    if (!scripted) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.status = reply.status;
    for (const auto& cookie : reply.setCookies) res.headers.emplace("Set-Cookie", cookie);
    // The status and cookies just set are never sent when the socket is shut down first.
    if (reply.drop) {
      if (shutDownConnection(req.local_port, req.remote_port)) return;
      // Otherwise promise a body and fail to write it: the connection still ends early.
      res.set_content_provider(reply.body.size() + 64, reply.contentType,
                               [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    for (const auto& [name, value] : reply.headers) res.set_header(name.c_str(), value);
    // The library answers Range requests by itself; a server without ranges never sees them.
    if (reply.ignoreRange)
      const_cast<httplib::Request&>(req).ranges.clear();
    else if (!req.ranges.empty() && res.status == 200)
      res.status = 206;  // the part of the body asked for
    if (reply.cutAfter > 0) {
      auto body = std::make_shared<std::string>(reply.body);
      // E.g. a 100-byte body with cutAfter 30: the first call, at offset 0, writes 30 bytes; the
      // next, at offset 30, returns false and the promised 70 never come.
      const size_t cut = std::min(reply.cutAfter, body->size());
      res.set_content_provider(body->size(), reply.contentType,
                               [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset >= cut) return false;
                                 return sink.write(body->data() + offset, cut - offset);
                               });
      return;
    }
    if (reply.endless) {
      // Written in blocks of the body repeated, each as one write.
      auto block = std::make_shared<std::string>();
      // An empty body would never grow the block, so "x" is repeated instead; a two-byte body
      // fills 64 KiB in 32768 copies.
      const std::string unit = reply.body.empty() ? std::string("x") : reply.body;
      while (block->size() < 64 * 1024) *block += unit;
      // Checked under the mutex before each write, so the stream ends once the destructor sets
      // stopping.
      auto serving = [this] {
        std::lock_guard lock(mutex);
        return !stopping;
      };
      if (reply.announcedLength > 0) {
        res.set_content_provider(reply.announcedLength, reply.contentType,
                                 [block, serving](size_t, size_t length, httplib::DataSink& sink) {
                                   // Never more than the length asked for, so the announced
                                   // Content-Length is not overrun.
                                   return serving() && sink.write(block->data(), std::min(length, block->size()));
                                 });
      } else {
        res.set_chunked_content_provider(reply.contentType, [block, serving](size_t, httplib::DataSink& sink) {
          return serving() && sink.write(block->data(), block->size());
        });
      }
      return;
    }
    if (reply.pieces > 0) {
      auto body = std::make_shared<std::string>(reply.body);
      // Ceiling division: a 10-byte body in 3 pieces gives (10+2)/3 = 4, sent as 4, 4 and 2; an
      // empty body still gets a piece size of 1.
      const size_t piece = std::max<size_t>(1, (body->size() + reply.pieces - 1) / reply.pieces);
      const auto pause = std::chrono::duration<double>(reply.pauseSeconds);
      const bool holdPieces = reply.holdPieces;
      res.set_content_provider(body->size(), reply.contentType,
                               [this, body, piece, pause, holdPieces](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The piece at offset 0 goes at once; each later one waits for a
                                 // release, counting as held, or for the pause.
                                 if (offset > 0 && holdPieces) {
                                   std::unique_lock lock(mutex);
                                   holdUntilReleased(lock);
                                 } else if (offset > 0) {
                                   std::this_thread::sleep_for(pause);
                                 }
                                 // Capped by what remains, so the last piece may be shorter.
                                 return sink.write(body->data() + offset, std::min(piece, body->size() - offset));
                               });
      return;
    }
    // A plain reply: the Content-Type header is set only when the script gives one.
    res.body = reply.body;
    if (!reply.contentType.empty()) res.set_header("Content-Type", reply.contentType);
  }
};

FakeHttpServer::FakeHttpServer() : impl_(std::make_unique<Impl>()) {
  // The raw Impl pointer stays valid for every handler, since the destructor joins the listening
  // thread before impl_ goes.
  auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
  auto& s = impl_->server;
  // ".*" matches every path, so unscripted paths also reach handle and get its 404.
  s.Get(".*", handler);
  s.Post(".*", handler);
  s.Put(".*", handler);
  s.Delete(".*", handler);
  s.Patch(".*", handler);
  // One request per connection: stop() then never waits on an idle keep-alive.
  s.set_keep_alive_max_count(1);
  s.set_tcp_nodelay(true);
  port_ = s.bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
  // stop() is ignored until the loop runs; wait for it so the destructor can always stop it.
  while (!s.is_running()) std::this_thread::yield();
}

FakeHttpServer::~FakeHttpServer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  impl_->server.stop();
  impl_->thread.join();
}

std::string FakeHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void FakeHttpServer::on(const std::string& path, FakeReply reply) {
  std::lock_guard lock(impl_->mutex);
  // "api" and "" are stored as "/api" and "/", matching the paths requests carry.
  impl_->replies[path.empty() || path.front() != '/' ? "/" + path : path] = std::move(reply);
}

int FakeHttpServer::heldCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->held;
}

bool FakeHttpServer::waitForHeld(int count, double seconds) {
  std::unique_lock lock(impl_->mutex);
  // True once at least count are held; at the timeout wait_for gives the predicate's value, so
  // false only if still short.
  return impl_->changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return impl_->held >= count; });
}

void FakeHttpServer::releaseAll() {
  std::unique_lock lock(impl_->mutex);
  // Frees every hold taken before this call; requests arriving later get the new value and stay
  // held.
  ++impl_->releases;
  impl_->changed.notify_all();
  // Wait until every released request has stopped counting as held, so that a
  // following waitForHeld() counts only requests that arrive after this call.
  impl_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return impl_->held == 0 || impl_->stopping; });
}

void FakeHttpServer::releaseOne(bool newest) {
  std::unique_lock lock(impl_->mutex);
  // With nothing held it returns at once.
  if (impl_->heldOrder.empty()) return;
  const uint64_t one = newest ? impl_->heldOrder.back() : impl_->heldOrder.front();
  impl_->freed.insert(one);
  impl_->changed.notify_all();
  impl_->changed.wait_for(lock, std::chrono::seconds(10), [&] {
    return impl_->stopping ||
           std::find(impl_->heldOrder.begin(), impl_->heldOrder.end(), one) == impl_->heldOrder.end();
  });
}

void FakeHttpServer::releaseOldest() { releaseOne(false); }
void FakeHttpServer::releaseNewest() { releaseOne(true); }

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

RecordedRequest FakeHttpServer::lastRequest() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded.empty() ? RecordedRequest{} : impl_->recorded.back();
}

size_t FakeHttpServer::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded.size();
}

}  // namespace hesha::test
