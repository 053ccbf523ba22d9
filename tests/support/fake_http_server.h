#pragma once
// A scripted HTTP server on 127.0.0.1 for tests: each path answers what the
// test says (status, content type, body, cookies), can hold its reply until
// the test releases it, or can drop the connection. Every request is
// recorded, with its query and form body decoded, for assertions.
// Paths with no script answer 404.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hesha::test {

struct FakeReply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body = "{}";
  std::vector<std::string> setCookies;  // each a Set-Cookie value: "name=value; Path=/"
  bool hold = false;                    // answer only once release() is called (or the server stops)
  bool drop = false;                    // close the connection without answering
  std::vector<std::pair<std::string, std::string>> headers;  // further reply headers ("Location", ...)
  // Sends only this many bytes of the body, though it promises all of them,
  // and ends the connection: a transfer cut off midway. 0 sends everything.
  size_t cutAfter = 0;
  bool ignoreRange = false;  // answer the whole body to a Range request, as a server without ranges does
  // The body in this many pieces with a pause between them (a slow link);
  // 0 sends it at once.
  int pieces = 0;
  double pauseSeconds = 0;
  // With pieces: each piece after the first is held as a held reply is, until
  // the test releases it (no pause then): the test decides when bytes move.
  bool holdPieces = false;
  // A server gone wrong: the body over and over without end, chunked and with
  // no length, until the client hangs up (or the server stops). With
  // announcedLength above 0, a Content-Length of that many bytes instead, the
  // body repeated up to it.
  bool endless = false;
  std::uint64_t announcedLength = 0;

  static FakeReply json(std::string body, int status = 200) {
    FakeReply r;
    r.body = std::move(body);
    r.status = status;
    return r;
  }
  static FakeReply of(int status, std::string contentType, std::string body) {
    FakeReply r;
    r.status = status;
    r.contentType = std::move(contentType);
    r.body = std::move(body);
    return r;
  }
};

struct RecordedRequest {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  std::string method;
  std::string path;
  std::string query;                                // raw, without "?"
  Pairs queryParams;                                // decoded, in order
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
  Pairs form;  // decoded form body (application/x-www-form-urlencoded)
  std::map<std::string, std::string> cookies;

  std::string header(const std::string& name) const;  // any case; "" when absent
  std::string queryValue(const std::string& name) const;
  std::string formValue(const std::string& name) const;
};

class FakeHttpServer {
 public:
  FakeHttpServer();   // listening on an ephemeral port once constructed
  ~FakeHttpServer();  // releases held replies and stops
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/"
  std::string baseUrl() const;

  // Scripts the reply for a path (any method); a later call replaces it.
  void on(const std::string& path, FakeReply reply);

  // Held replies: how many requests are waiting, waiting for a count (real
  // time, bounded; true when reached), and letting them all answer (it
  // returns once none of them counts as held any more).
  int heldCount() const;
  bool waitForHeld(int count, double seconds = 10.0);
  void releaseAll();
  // Lets one held request answer, the first or the last to arrive, and
  // returns once it no longer counts as held: replies in a chosen order.
  void releaseOldest();
  void releaseNewest();

  std::vector<RecordedRequest> requests() const;
  RecordedRequest lastRequest() const;  // empty when none
  size_t requestCount() const;

  // Decodes "a=1&b=%20x" (also "+" as space) into ordered pairs.
  static RecordedRequest::Pairs parseForm(const std::string& text);

 private:
  struct Impl;
  void releaseOne(bool newest);
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace hesha::test
