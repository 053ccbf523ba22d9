// The stand-in server's HTTP layer: requests answered side by side, what a
// request may hold, peers that are slow or silent, the listen queue, Range
// answered only for files, and what unread downloads and connections past
// the bound cost.
#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "bench/loopback.h"
#include "platform/crypto/crypto.h"
#include "platform/store/atomic_file.h"
#include "platform/store/plist.h"
#include "server/citysim.h"
#include "server/fault_plan.h"
#include "server/http_server.h"
#include "server/methods.h"
#include "tests/support/test_env.h"

namespace {

using citysim::CitySim;
using citysim::Reply;
using citysim::Request;
using platform::base::Record;

// A connection written by hand, for what a client library would not send.
// Every wait on it ends after ten seconds at most, so that a server that
// never answers fails the test rather than hanging it.
class RawPeer {
 public:
  // receiveBuffer: the socket's receive buffer in bytes (0: the system's),
  // set before it connects, so that what the peer leaves unread backs up to
  // the server at once. from: the loopback address it connects from
  // ("127.0.0.2"; empty: the system's choice).
  // connectNow false: the socket is made now and connects at connect().
  explicit RawPeer(int port, int receiveBuffer = 0, const std::string& from = {}, bool connectNow = true)
      : fd_(::socket(AF_INET, SOCK_STREAM, 0)), port_(port) {
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (!from.empty()) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    timeval wait{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (connectNow) connect();
  }
  void connect() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawPeer() { hangUp(); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  bool connected() const { return connected_; }
  // Sends what it can; a server that has stopped reading may refuse the rest.
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  // What the server sends until it closes its side; closedByServer() tells
  // whether it did (rather than the wait running out).
  std::string readToEnd() {
    std::string all;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = n == 0;
        return all;
      }
      all.append(buffer, static_cast<size_t>(n));
    }
  }
  bool closedByServer() const { return closed_; }
  void hangUp() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closing then resets the connection rather than ending it.
  void resetOnClose() {
    linger now{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  }
  // The head of a reply, and not a byte of its body.
  std::string readHead() {
    std::string head;
    char byte;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd_, &byte, 1, 0) == 1) head.push_back(byte);
    return head;
  }
  // One reply, head and body (by its Content-Length), without waiting for more.
  std::string readReply() {
    std::string all = readHead();
    char byte;
    auto length = all.find("Content-Length: ");
    size_t left = length == std::string::npos ? 0 : std::strtoul(all.c_str() + length + 16, nullptr, 10);
    for (; left > 0 && ::recv(fd_, &byte, 1, 0) == 1; --left) all.push_back(byte);
    return all;
  }
  // Takes n bytes of what the server sends, as the reader of a download
  // does; whether they came.
  bool take(std::size_t n) {
    char buffer[16384];
    while (n > 0) {
      const ssize_t got = ::recv(fd_, buffer, std::min(n, sizeof buffer), 0);
      if (got <= 0) return false;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  // Whether something more has come, or comes within ten seconds.
  bool moreArrives() {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 10000) > 0;
  }
  // The server has not closed the connection, asked without waiting.
  bool stillOpen() const {
    char byte;
    return ::recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  // Whether the server closes the connection while the peer sends `line`
  // every `seconds`, at most `times` times.
  bool closedWhileTrickling(const std::string& line, double seconds, int times) {
    for (int i = 0; i < times; ++i) {
      send(line);
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(seconds * 1000)) > 0) {
        char byte;
        if (::recv(fd_, &byte, 1, 0) <= 0) return true;
      }
    }
    return false;
  }

 private:
  int fd_;
  int port_;
  bool connected_ = false;
  bool closed_ = false;
};

// Bytes of a reply that the kernel's buffers cannot take whole, however far
// the server's send buffer grows.
std::size_t pastSendBuffers() {
  std::size_t sendBufferMost = 4 << 20;
  if (std::ifstream wmem("/proc/sys/net/ipv4/tcp_wmem"); wmem)
    wmem >> sendBufferMost >> sendBufferMost >> sendBufferMost;
  return 2 * sendBufferMost + (1 << 20);
}

// A new connection's grace before its place may be taken, as the server
// promises it (server/README.md): a real client asks at once.
constexpr std::chrono::milliseconds kGrace{300};

// The clock a server decides its places and deadlines by, moved on by the
// test alone.
struct TestClock {
  std::atomic<std::chrono::milliseconds> elapsed{std::chrono::milliseconds(0)};
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  citysim::HttpServer::Clock clock() {
    return [this] { return start + elapsed.load(); };
  }
  void advance(std::chrono::milliseconds by) { elapsed = elapsed.load() + by; }
};

// The process's file limit lowered for a test, and the descriptors under it
// taken up on demand; both given back when it goes.
class FileLimit {
 public:
  explicit FileLimit(rlim_t limit) {
    set_ = ::getrlimit(RLIMIT_NOFILE, &before_) == 0 && before_.rlim_cur >= limit;
    rlimit small = before_;
    small.rlim_cur = limit;
    set_ = set_ && ::setrlimit(RLIMIT_NOFILE, &small) == 0;
  }
  ~FileLimit() {
    release();
    if (set_) ::setrlimit(RLIMIT_NOFILE, &before_);
  }
  FileLimit(const FileLimit&) = delete;
  FileLimit& operator=(const FileLimit&) = delete;
  bool set() const { return set_; }
  // Files open in the process now.
  static std::size_t openNow() {
    std::size_t open = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) open += !entry.is_directory();
    return open;
  }
  // Takes every descriptor left but `leaving`; how many it took.
  std::size_t fill(std::size_t leaving) {
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler_.push_back(fd);
    for (std::size_t i = 0; i < leaving && !filler_.empty(); ++i) {
      ::close(filler_.back());
      filler_.pop_back();
    }
    return filler_.size();
  }
  void release() {
    for (int fd : filler_) ::close(fd);
    filler_.clear();
  }

 private:
  rlimit before_{};
  bool set_ = false;
  std::vector<int> filler_;
};

// Waits for done() ten seconds at most; whether it came.
bool waitUntil(const std::function<bool()>& done) {
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !done() && std::chrono::steady_clock::now() < until;)
    std::this_thread::yield();
  return done();
}

int statusOf(std::string_view reply) {
  if (!reply.starts_with("HTTP/1.1 ") || reply.size() < 12) return 0;
  return std::atoi(std::string(reply.substr(9, 3)).c_str());
}

// The listen queue's length of the socket listening on 127.0.0.1:port, as
// the kernel reports it; nothing when the kernel does not tell.
std::optional<unsigned> listenQueueOf(int port) {
  std::optional<unsigned> queue;
  hesha::bench::eachSocketOn(port, 1u << TCP_LISTEN, [&](const inet_diag_msg& socket) { queue = socket.idiag_wqueue; });
  return queue;
}

class HttpLayerTest : public hesha::test::MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    config_ = *platform::store::readPlist(hesha::test::resourcesDir() / "LocalCfg.plist");
    ASSERT_TRUE(platform::store::writeFileAtomically(files_.path() / "file", std::string(kFile)));
    start({.dataDir = dir_.path()});
  }
  void TearDown() override {
    sim_.reset();
    MainLoopTest::TearDown();
  }

  // The server with test-only pages beside its methods: a JSON page, a file
  // in memory and the same file on disk, and two pages that meet each other (/test/wait answers once /test/release
  // has been asked while it waits, or after twenty seconds without).
  void start(citysim::CitySimOptions options) {
    sim_.reset();
    sim_ = std::make_unique<CitySim>(config_, std::move(options));
    auto& router = sim_->router();
    router.onPath("/test/json", [](const Request& r) { return Reply::json({{"success", true}, {"q", r.param("q")}}); });
    router.onPath("/test/file", [](const Request&) {
      Reply file;
      file.body = kFile;
      file.contentType = "application/octet-stream";
      file.byteRanges = true;
      file.headers = {{"ETag", "\"v2\""}};
      return file;
    });
    router.onPath("/test/diskfile", [this](const Request&) {
      Reply file;
      file.file = citysim::ReplyFile::open((files_.path() / "file").string());
      file.contentType = "application/octet-stream";
      file.byteRanges = true;
      file.headers = {{"ETag", "\"v2\""}};
      return file;
    });
    router.onPath("/test/wait", [this](const Request&) {
      std::unique_lock lock(meeting_);
      waiting_ = true;
      ++inHandler_;
      met_.notify_all();
      bool released = met_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
      return Reply::json({{"released", released}});
    });
    router.onPath("/test/release", [this](const Request&) {
      std::lock_guard lock(meeting_);
      released_ = true;
      met_.notify_all();
      return Reply::json({{"success", true}});
    });
    ASSERT_TRUE(sim_->start(0));
  }

  // The server's pages and /test/big, a file on disk longer than the
  // kernel's buffers take (written when first asked for).
  citysim::HttpServer::Serve withBigFile() {
    const auto big = files_.path() / "big";
    if (!std::filesystem::exists(big)) {
      EXPECT_TRUE(platform::store::writeFileAtomically(big, std::string(pastSendBuffers(), 'x')));
    }
    return [this, big](const citysim::RawRequest& request) {
      if (request.target != "/test/big") return sim_->serve(request);
      Reply reply;
      reply.file = citysim::ReplyFile::open(big.string());
      reply.contentType = "application/octet-stream";
      return reply;
    };
  }
  // A server of the fixture's pages at a bound, on a clock.
  std::unique_ptr<citysim::HttpServer> listen(std::size_t bound, TestClock& clock, std::size_t workers = 0) {
    return citysim::HttpServer::listen(
        0, [this](const citysim::RawRequest& request) { return sim_->serve(request); }, 10, bound, clock.clock(),
        workers);
  }

  httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", sim_->port());
    return client.Get(path.c_str(), headers);
  }
  std::string pathOf(const std::string& key) { return sim_->router().pathOf(key).value_or("/"); }

  static constexpr std::string_view kFile = "0123456789abcdefghijklmnopqrstuvwxyz";

  hesha::test::TempDir dir_, files_;
  Record config_;
  std::unique_ptr<CitySim> sim_;
  std::mutex meeting_;
  std::condition_variable met_;
  bool waiting_ = false, released_ = false;
  int inHandler_ = 0;  // requests that have reached /test/wait
};

TEST_F(HttpLayerTest, RequestsAreAnsweredSideBySideWithOrWithoutAFaultPlan) {
  for (bool planned : {false, true}) {
    SCOPED_TRACE(planned ? "with a plan" : "without a plan");
    {
      std::lock_guard lock(meeting_);
      waiting_ = released_ = false;
    }
    if (planned) sim_->router().faults().setPlan(citysim::FaultPlan{});
    Record waited;
    std::thread first([&] {
      auto reply = get("/test/wait");
      if (reply) waited = Record::parse(reply->body, nullptr, false);
    });
    {
      std::unique_lock lock(meeting_);
      met_.wait_for(lock, std::chrono::seconds(20), [this] { return waiting_; });
    }
    // Answered only while the first request is still in its handler.
    auto second = get("/test/release");
    first.join();
    ASSERT_TRUE(second);
    EXPECT_EQ(waited["released"], true);
  }
}

// Many apps at once, each with its own session, over the methods that share
// the server's state (store, sessions, the bus and traffic simulations, the
// geographic service). Run under ThreadSanitizer it also shows they share it safely.
TEST_F(HttpLayerTest, ManyClientsAtOnceEachGetTheirOwnAnswers) {
  const std::string geo = citysim::basePath(platform::base::textOf(config_, "HttpServerGeoAddr"));
  const std::string key = platform::base::textOf(config_, "MapSdk_Formal_Key");
  struct Account {
    const char* name;
    const char* password;
    std::int64_t id;
  };
  const Account accounts[] = {{"hesha", "hesha2024", 1001}, {"xiaoming", "walk_2024", 1002}};
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&, i] {
      const Account& me = accounts[i % 2];
      httplib::Client http("127.0.0.1", sim_->port());
      http.set_keep_alive(true);
      auto post = [&](const std::string& key, const httplib::Params& params, const std::string& cookie = {}) {
        httplib::Headers headers;
        if (!cookie.empty()) headers.emplace("Cookie", cookie);
        auto reply = http.Post(pathOf(key).c_str(), headers, params);
        return reply ? std::pair{Record::parse(reply->body, nullptr, false), reply->get_header_value("Set-Cookie")}
                     : std::pair{Record(), std::string()};
      };
      for (int round = 0; round < 4; ++round) {
        auto [login, setCookie] =
            post("Hesha_User_Login", {{"loginName", me.name}, {"password", platform::crypto::md5Hex(me.password)}});
        const std::string cookie = setCookie.substr(0, setCookie.find(';'));
        if (login["result"]["userId"] != me.id) ++failures;
        auto [favourites, _] = post("Hesha_BusLineStation_AllFavQuery", {}, cookie);
        if (favourites.value("timeout", true)) ++failures;
        auto [lines, __] = post("Hesha_BusLine_Query", {{"BUS_LINE_NAME", "12"}});
        if (lines["busLines"].empty()) ++failures;
        auto route =
            http.Get((geo + "route/walking?origin=120.1572,30.2690&destination=120.1528,30.2772&key=" + key).c_str());
        if (!route || Record::parse(route->body, nullptr, false)["status"] != 1) ++failures;
        auto [logout, ___] = post("Hesha_User_Logout", {}, cookie);
        if (!platform::base::isTrueFlag(logout, "success")) ++failures;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(failures, 0);
}

// The body of a refused request may hold anything, a login among it: the
// connection closes after the refusal, and nothing of the body that comes
// after it is run.
TEST_F(HttpLayerTest, ARefusedBodyIsNeverReadAsTheNextRequest) {
  const std::string form = "loginName=hesha&password=" + platform::crypto::md5Hex("hesha2024");
  const std::string login = "POST " + pathOf("Hesha_User_Login") +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: " +
                            std::to_string(form.size()) + "\r\n\r\n" + form;
  struct Case {
    const char* header;
    int status;
  } cases[] = {{"Content-Length: 10485760\r\n", 413}, {"Transfer-Encoding: chunked\r\n", 411}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    RawPeer peer(sim_->port());
    ASSERT_TRUE(peer.connected());
    peer.send("POST " + pathOf("Hesha_User_Logout") + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n" +
              c.header + "\r\n");
    const std::string refusal = peer.readReply();
    EXPECT_EQ(statusOf(refusal), c.status) << refusal;
    EXPECT_NE(refusal.find("Connection: close"), std::string::npos) << refusal;
    peer.send(login);
    const std::string rest = peer.readToEnd();
    EXPECT_EQ(rest, "");
    EXPECT_EQ(rest.find("HESHASESSION"), std::string::npos);
    EXPECT_TRUE(peer.closedByServer());
  }
}

TEST_F(HttpLayerTest, RequestHeadsPastTheirCapsAreRefusedAndClosed) {
  auto headers = [](size_t count) {
    std::string out = "Host: 127.0.0.1\r\n";
    for (size_t i = 1; i < count; ++i) out += "X-Header-" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
    return out;
  };
  // "GET " + target + " HTTP/1.1" is the request line; "Name: value" a header line.
  auto target = [](size_t lineLength) { return "/test/json?q=" + std::string(lineLength - 4 - 13 - 9, 'a'); };
  auto longHeader = [](size_t lineLength) { return "X-Long: " + std::string(lineLength - 8, 'b') + "\r\n"; };
  using citysim::kMaxHeaderCount, citysim::kMaxHeaderLine, citysim::kMaxRequestLine;
  struct Case {
    const char* label;
    std::string request;
    int status;
  } cases[] = {
      {"a line that never ends", std::string(256 * 1024, 'a'), 414},
      {"a request line past its cap", "GET " + target(kMaxRequestLine + 1) + " HTTP/1.1\r\n" + headers(1) + "\r\n",
       414},
      {"more headers than allowed", "GET /test/json HTTP/1.1\r\n" + headers(kMaxHeaderCount + 1) + "\r\n", 431},
      {"a header past its cap", "GET /test/json HTTP/1.1\r\n" + headers(1) + longHeader(kMaxHeaderLine + 1) + "\r\n",
       431},
      // Longer than a whole head may be: the parser has taken the request line already.
      {"a header past the head's cap", "GET /test/json HTTP/1.1\r\n" + headers(1) + longHeader(40 * 1024) + "\r\n",
       431},
      {"a header that never ends",
       "GET /test/json HTTP/1.1\r\n" + headers(1) + "X-Long: " + std::string(70 * 1024, 'b'), 431},
      {"everything at its cap",
       "GET " + target(kMaxRequestLine) + " HTTP/1.1\r\n" + headers(kMaxHeaderCount - 2) + longHeader(kMaxHeaderLine) +
           "Connection: close\r\n\r\n",
       200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RawPeer peer(sim_->port());
    ASSERT_TRUE(peer.connected());
    peer.send(c.request);
    const std::string all = peer.readToEnd();
    EXPECT_EQ(statusOf(all), c.status) << all.substr(0, 200);
    EXPECT_TRUE(peer.closedByServer());
  }
}

// Peers that open a request and then say nothing more cost the server a
// connection each, never a worker: another request is answered at once,
// while they are still connected.
TEST_F(HttpLayerTest, SlowPeersHoldNoWorkers) {
  std::vector<std::unique_ptr<RawPeer>> slow;
  for (int i = 0; i < 32; ++i) {
    slow.push_back(std::make_unique<RawPeer>(sim_->port()));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->send("GET /test/json HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  auto reply = get("/test/json");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  int open = 0;
  for (const auto& peer : slow) open += peer->stillOpen();
  EXPECT_EQ(open, 32) << "the slow peers were dropped before the request was answered";
}

// A peer that sends its head one line at a time, each in good time, is still
// cut off once the request's time has passed.
TEST_F(HttpLayerTest, ARequestMustArriveWithinItsTime) {
  start({.dataDir = dir_.path(), .requestSeconds = 0.3});
  RawPeer trickling(sim_->port());
  ASSERT_TRUE(trickling.connected());
  trickling.send("GET /test/json HTTP/1.1\r\n");
  // Twenty lines would take two seconds.
  EXPECT_TRUE(trickling.closedWhileTrickling("X-Slow: 1\r\n", 0.1, 20));

  RawPeer silent(sim_->port());
  ASSERT_TRUE(silent.connected());
  EXPECT_EQ(silent.readToEnd(), "");
  EXPECT_TRUE(silent.closedByServer());
  // The time runs per request: a quick one is answered.
  auto reply = get("/test/json");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
}

TEST_F(HttpLayerTest, TheListenQueueTakesABurstOfConnections) {
  auto queue = listenQueueOf(sim_->port());
  if (!queue) GTEST_SKIP() << "the kernel does not report listening sockets here";
  EXPECT_GE(*queue, 128u);
}

// Range is a file's, in memory or on disk: a JSON reply goes out whole
// whatever the request asks, and a file's Range that cannot be read is
// ignored.
TEST_F(HttpLayerTest, OnlyFilesAnswerRangeAndIfRange) {
  const std::string file(kFile);
  const std::string size = std::to_string(file.size());
  struct Case {
    const char* path;  // "/test/file" stands for the file on disk as well
    httplib::Headers headers;
    int status;
    std::string body;  // empty: a JSON reply
    std::string contentRange;
  } cases[] = {
      {"/test/json", {{"Range", "bytes=5-"}}, 200, "", ""},
      {"/test/json", {{"Range", "bytes=900-"}}, 200, "", ""},
      {"/test/file", {}, 200, file, ""},
      {"/test/file", {{"Range", "bytes=10-19"}}, 206, file.substr(10, 10), "bytes 10-19/" + size},
      {"/test/file", {{"Range", "bytes=30-"}}, 206, file.substr(30), "bytes 30-35/" + size},
      {"/test/file", {{"Range", "bytes=30-1000"}}, 206, file.substr(30), "bytes 30-35/" + size},
      {"/test/file", {{"Range", "bytes=-4"}}, 206, file.substr(32), "bytes 32-35/" + size},
      {"/test/file", {{"Range", "bytes=36-"}}, 416, "", "bytes */" + size},
      {"/test/file", {{"Range", "bytes=abc"}}, 200, file, ""},
      {"/test/file", {{"Range", "items=0-1"}}, 200, file, ""},
      {"/test/file", {{"Range", "bytes=5-2"}}, 200, file, ""},
      {"/test/file", {{"Range", "bytes=0-1,4-5"}}, 200, file, ""},
      {"/test/file", {{"Range", "bytes=10-"}, {"If-Range", "\"v2\""}}, 206, file.substr(10), "bytes 10-35/" + size},
      {"/test/file", {{"Range", "bytes=10-"}, {"If-Range", "\"v1\""}}, 200, file, ""},
      {"/test/file", {{"Range", "bytes=10-"}, {"If-Range", "W/\"v2\""}}, 200, file, ""},
      {"/test/file", {{"Range", "bytes=10-"}, {"If-Range", "Wed, 21 Oct 2015 07:28:00 GMT"}}, 200, file, ""},
  };
  for (const auto& c : cases) {
    const bool isFile = std::string(c.path) == "/test/file";
    for (const char* path : isFile ? std::vector{"/test/file", "/test/diskfile"} : std::vector{c.path}) {
      SCOPED_TRACE(std::string(path) + (c.headers.empty() ? "" : " " + c.headers.begin()->second));
      auto reply = get(path, c.headers);
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->status, c.status);
      EXPECT_EQ(reply->get_header_value("Content-Range"), c.contentRange);
      if (c.body.empty()) {
        Record body = Record::parse(reply->body, nullptr, false);
        EXPECT_TRUE(body.is_object()) << reply->body;
        EXPECT_EQ(reply->get_header_value("Content-Type"), citysim::kJsonContentType);
      } else {
        EXPECT_EQ(reply->body, c.body);
      }
      EXPECT_EQ(reply->get_header_value("Accept-Ranges"), isFile ? "bytes" : "");
    }
  }
}

// Downloads of the city package that their clients never read cost the
// server no copy of the package each, and what the downloads held is given
// back when they close.
TEST_F(HttpLayerTest, UnreadDownloadsHoldNoCopyOfThePackageAndConnectionsAreBounded) {
  const std::string path = citysim::basePath(platform::base::textOf(config_, "HttpServerGeoAddr")) +
                           "offline/package?code=hesha&key=" + platform::base::textOf(config_, "MapSdk_Formal_Key");
  const std::string package =
      platform::store::readWholeFile(citysim::defaultMapsDir() / "hesha.citypack").value_or(std::string());
  ASSERT_GT(package.size(), 1'000'000u);
  constexpr std::size_t kBound = 12;
  auto http = citysim::HttpServer::listen(
      0, [this](const citysim::RawRequest& request) { return sim_->serve(request); }, 10, kBound);
  ASSERT_TRUE(http);
  const std::string ask = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

  // Each download holds two descriptors of the bound: its socket and its file.
  std::vector<std::unique_ptr<RawPeer>> downloads;
  for (std::size_t i = 0; i < kBound / 2; ++i) {
    downloads.push_back(std::make_unique<RawPeer>(http->port(), 4096));
    downloads.back()->send(ask);
    // The download has begun; its client reads no further.
    const std::string head = downloads.back()->readHead();
    ASSERT_EQ(statusOf(head), 200) << head;
  }
  // A download's file is open until the kernel's buffers have taken the last of it.
  auto load = http->load();
  EXPECT_EQ(load.connections, kBound / 2);
  EXPECT_LE(load.connections + load.files, kBound);
  // A download's request and reply buffers, never any of the package's bytes.
  EXPECT_LE(load.mostHeldBytes, kBound * 4096) << "the package has " << package.size() << " bytes";

  downloads.clear();
  EXPECT_TRUE(http->waitUntilNoConnections(10));
  load = http->load();
  EXPECT_EQ(load.heldBytes, 0u);

  RawPeer whole(http->port());
  whole.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string reply = whole.readToEnd();
  const auto bodyAt = reply.find("\r\n\r\n");
  ASSERT_NE(bodyAt, std::string::npos);
  EXPECT_EQ(statusOf(reply), 200);
  EXPECT_TRUE(reply.substr(bodyAt + 4) == package) << "a download after them gets the whole package";
}

// At the bound a newcomer takes the place of an idle connection of the
// address holding the most, its own or one holding more: on loopback, where
// every client has one address, the newest client is served, and so is a
// client of a new address however many addresses hold the server's places.
// Connections answering a request keep their places.
TEST_F(HttpLayerTest, ANewcomerTakesTheIdlePlaceOfTheAddressHoldingTheMost) {
  constexpr std::size_t kBound = 8;
  // The idle connections have had their grace once they are all in.
  std::atomic<std::chrono::milliseconds> clock{std::chrono::milliseconds(0)};
  const auto start = std::chrono::steady_clock::now();
  auto http = citysim::HttpServer::listen(
      0, [this](const citysim::RawRequest& request) { return sim_->serve(request); }, 10, kBound,
      [&] { return start + clock.load(); });
  ASSERT_TRUE(http);
  auto allIdle = [&] {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         http->load().idle < kBound && std::chrono::steady_clock::now() < until;)
      std::this_thread::yield();
    ASSERT_EQ(http->load().idle, kBound);
    clock = clock.load() + std::chrono::milliseconds(citysim::kRequestGrace);
  };
  const std::string ask = "GET /test/json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  auto askFrom = [&](const std::string& from) {
    RawPeer peer(http->port(), 0, from);
    peer.send(ask);
    return statusOf(peer.readToEnd());
  };
  // The peers still open once the server has closed `closing` of them (it
  // does so on its own threads, a moment after the newcomer is let in).
  auto openAfter = [](const std::vector<std::unique_ptr<RawPeer>>& peers, std::size_t closing) {
    std::size_t open = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < until; std::this_thread::yield()) {
      open = 0;
      for (const auto& p : peers) open += p->stillOpen();
      if (open + closing <= peers.size()) break;
    }
    return open;
  };

  // Loopback: one address fills the bound; a newcomer from it is served,
  // and the oldest idle connection gives way.
  std::vector<std::unique_ptr<RawPeer>> local;
  for (std::size_t i = 0; i < kBound; ++i) {
    local.push_back(std::make_unique<RawPeer>(http->port(), 0, "127.0.0.2"));
    ASSERT_TRUE(local.back()->connected());
  }
  allIdle();
  EXPECT_EQ(askFrom("127.0.0.2"), 200) << "one address, a full server";
  EXPECT_EQ(openAfter(local, 1), kBound - 1) << "an idle place was taken";
  local.clear();
  ASSERT_TRUE(http->waitUntilNoConnections(10));

  // Connections answering requests keep their places: past them a newcomer
  // is refused.
  {
    auto small = citysim::HttpServer::listen(
        0, [this](const citysim::RawRequest& request) { return sim_->serve(request); }, 10, 2);
    std::vector<std::unique_ptr<RawPeer>> busy;
    for (int i = 0; i < 2; ++i) {
      busy.push_back(std::make_unique<RawPeer>(small->port(), 0, "127.0.3.1"));
      busy.back()->send("GET /test/wait HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    // Both are answering: a connection accepted but not yet read is idle,
    // and its place would be the newcomer's.
    {
      std::unique_lock lock(meeting_);
      ASSERT_TRUE(met_.wait_for(lock, std::chrono::seconds(10), [this] { return inHandler_ == 2; }));
    }
    RawPeer past(small->port(), 0, "127.0.3.2");
    past.send(ask);
    const std::string refusal = past.readToEnd();
    EXPECT_EQ(statusOf(refusal), 503) << refusal.substr(0, 200);
    EXPECT_NE(refusal.find("Connection: close"), std::string::npos);
    {
      std::lock_guard lock(meeting_);
      released_ = true;
    }
    met_.notify_all();
    for (auto& peer : busy) EXPECT_EQ(statusOf(peer->readReply()), 200);
  }

  // Eight addresses hold one idle connection each: a client from a ninth is
  // served all the same, in the place of one of them.
  std::vector<std::unique_ptr<RawPeer>> held;
  for (std::size_t i = 0; i < kBound; ++i) {
    held.push_back(std::make_unique<RawPeer>(http->port(), 0, "127.0.1." + std::to_string(i + 1)));
    ASSERT_TRUE(held.back()->connected());
  }
  allIdle();
  EXPECT_EQ(askFrom("127.0.2.1"), 200);
  EXPECT_EQ(openAfter(held, 1), kBound - 1);
}

// At the bound the place a newcomer takes is one that has had its chance,
// and a place within its chance is never taken: with none that has had it,
// the newcomer is refused (503). A new connection has a grace in which a
// real client sends its first request; a connection lingering after its
// last reply has had its chance; a reply whose reader takes none of it has
// had its chance a grace after what its buffers took has run out. Among places whose chance has
// ended, the address holding the most gives first, whatever the newcomer's
// own holds, and of its places the one whose chance ended first. The owner
// connects last; it asks only after the newcomer has been answered. The
// clock that decides is the test's, so that which chance ended first is the
// setup's, never the machine's.
TEST_F(HttpLayerTest, TheNewcomerTakesOnlyAPlaceWhoseChanceHasEnded) {
  using namespace std::chrono_literals;
  // What an unread reply's buffers took keeps its place no longer than this.
  constexpr auto kReply = kGrace + std::chrono::milliseconds(citysim::kReaderAhead);
  const std::string big(pastSendBuffers(), 'x');
  const citysim::HttpServer::Serve serve = [&](const citysim::RawRequest& request) {
    if (request.target == "/test/big") {
      Reply reply;
      reply.body = big;
      reply.contentType = "application/octet-stream";
      return reply;
    }
    return sim_->serve(request);
  };
  enum What {
    Silent,     // connects and says nothing
    Handled,    // its request is in its handler (/test/wait)
    Lingering,  // asked with "Connection: close"; the reply is out, it never closes
    Unread,     // asked for a long reply and reads none of it
    Owner,      // connects and says nothing until the newcomer is seated
    KeptOwner,  // the same, once answered on its kept-alive connection
  };
  struct Peer {
    What what;
    const char* from;
    std::chrono::milliseconds then;  // the clock moves on by this once it is in place
  };
  struct Case {
    const char* what;
    std::vector<Peer> peers;  // as many as the bound
    int taken;                // the silent peer whose place the newcomer takes; -1: none of them, or not silent
    int newcomer = 200;       // the newcomer's status; 503: no place is taken
  } cases[] = {
      {"strangers past their grace, one address each",
       {{Silent, "127.0.7.1", 1ms}, {Silent, "127.0.7.2", kGrace}, {Owner, "127.0.7.3", 0ms}},
       0},
      {"all within their grace, one address each",
       {{Silent, "127.0.7.1", 1ms}, {Silent, "127.0.7.2", 1ms}, {Owner, "127.0.7.3", 0ms}},
       -1,
       503},
      {"the owner's address holds the most",
       {{Handled, "127.0.7.3", 0ms}, {Silent, "127.0.7.1", kGrace}, {Owner, "127.0.7.3", 0ms}},
       1},
      {"the owner just answered, all within their grace",
       {{Silent, "127.0.7.1", 1ms}, {Silent, "127.0.7.2", 1ms}, {KeptOwner, "127.0.7.3", 0ms}},
       -1,
       503},
      {"strangers lingering after their replies",
       {{Lingering, "127.0.7.1", 1ms}, {Lingering, "127.0.7.2", 1ms}, {Owner, "127.0.7.3", 0ms}},
       -1},
      {"a stranger's reply unread past its chance", {{Unread, "127.0.7.1", kReply}, {Owner, "127.0.7.3", 0ms}}, -1},
      {"a stranger's reply going out within its chance",
       {{Unread, "127.0.7.1", 1ms}, {Owner, "127.0.7.3", 0ms}},
       -1,
       503},
      {"the newcomer's address holds as many as a stranger's",
       {{Handled, "127.0.7.4", 0ms}, {Silent, "127.0.7.1", kGrace}, {Owner, "127.0.7.3", 0ms}},
       1},
      {"two places past their chance on the address holding the most",
       {{Silent, "127.0.7.2", 1ms},
        {Silent, "127.0.7.1", 1ms},
        {Silent, "127.0.7.1", kGrace},
        {Owner, "127.0.7.3", 0ms}},
       1},
  };
  const std::string ask = "GET /test/json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard lock(meeting_);
      released_ = false;
      inHandler_ = 0;
    }
    std::atomic<std::chrono::milliseconds> clock{0ms};
    const auto start = std::chrono::steady_clock::now();
    auto http = citysim::HttpServer::listen(0, serve, 10, c.peers.size(), [&] { return start + clock.load(); });
    ASSERT_TRUE(http);
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::size_t idle = 0, handled = 0;
    for (const auto& p : c.peers) {
      peers.push_back(std::make_unique<RawPeer>(http->port(), p.what == Unread ? 4096 : 0, p.from));
      auto& peer = *peers.back();
      ASSERT_TRUE(peer.connected());
      switch (p.what) {
        case KeptOwner:
          peer.send("GET /test/json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
          ASSERT_EQ(statusOf(peer.readReply()), 200);
          [[fallthrough]];
        case Silent:
        case Owner:
          ++idle;
          ASSERT_TRUE(waitUntil([&] { return http->load().idle == idle; }));
          break;
        case Handled:
          ++handled;
          peer.send("GET /test/wait HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
          ASSERT_TRUE(waitUntil([&] {
            std::lock_guard lock(meeting_);
            return static_cast<std::size_t>(inHandler_) == handled;
          }));
          break;
        case Lingering:
          peer.send(ask);
          // The server has shut its side: the reply is out.
          ASSERT_EQ(statusOf(peer.readToEnd()), 200);
          break;
        case Unread:
          peer.send("GET /test/big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
          ASSERT_EQ(statusOf(peer.readHead()), 200);
          break;
      }
      clock = clock.load() + p.then;
    }
    {
      RawPeer newcomer(http->port(), 0, "127.0.7.4");
      newcomer.send(ask);
      EXPECT_EQ(statusOf(newcomer.readToEnd()), c.newcomer);
    }
    if (c.taken >= 0) {
      EXPECT_TRUE(waitUntil([&] { return !peers[c.taken]->stillOpen(); })) << "peer " << c.taken << " kept its place";
    }
    for (std::size_t i = 0; i < peers.size(); ++i) {
      if (static_cast<int>(i) == c.taken || c.peers[i].what == Handled || c.peers[i].what == Lingering ||
          (c.peers[i].what == Unread && c.newcomer != 503))
        continue;
      // An unread reply's place is still there: the server has not cut it.
      if (c.peers[i].what == Unread) {
        EXPECT_EQ(http->load().connections, peers.size()) << "the unread reply lost its place";
        continue;
      }
      EXPECT_TRUE(peers[i]->stillOpen()) << "peer " << i << " lost its place";
    }
    peers.back()->send(ask);
    const std::string owner = peers.back()->readToEnd();
    EXPECT_EQ(statusOf(owner), 200) << "the owner's request: " << owner.substr(0, 200);
    {
      std::lock_guard lock(meeting_);
      released_ = true;
    }
    met_.notify_all();
    for (std::size_t i = 0; i < peers.size(); ++i) {
      if (c.peers[i].what != Handled) continue;
      EXPECT_EQ(statusOf(peers[i]->readReply()), 200) << "handled peer " << i;
    }
    peers.clear();
    EXPECT_TRUE(http->waitUntilNoConnections(10));
  }
}

// Clients from ever new addresses connecting, asking once and hanging up
// while the bound is full: each newcomer takes an idle place, often that of
// a connection its client is hanging up at that very moment. The server
// goes on serving within its bound, and every place comes back once the
// connections are gone.
TEST_F(HttpLayerTest, ConnectionsChurningAtTheBoundFromManyAddressesLeaveTheServerServing) {
  constexpr std::size_t kBound = 512;
  // Three clients hold up to three connections each; one idle connection
  // from each of as many other addresses holds the rest of the bound.
  constexpr int kChurners = 3, kWindow = 3, kEach = 600, kPerAddress = 100;
  auto http = citysim::HttpServer::listen(
      0, [this](const citysim::RawRequest& request) { return sim_->serve(request); }, 10, kBound);
  ASSERT_TRUE(http);
  std::vector<std::unique_ptr<RawPeer>> held;
  for (std::size_t i = 0; i < kBound - kChurners * kWindow; ++i) {
    held.push_back(std::make_unique<RawPeer>(
        http->port(), 0, "127.0." + std::to_string(4 + i / 250) + "." + std::to_string(i % 250 + 1)));
    ASSERT_TRUE(held.back()->connected());
  }
  // Each opens a connection from its address of the moment (a new one every
  // hundred), asks on it, and hangs up its oldest, every other one with a
  // reset; all of it within a minute even if the server stops answering.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::atomic<int> connected{0};
  std::vector<std::thread> churners;
  for (int c = 0; c < kChurners; ++c) {
    churners.emplace_back([&, c] {
      std::deque<std::unique_ptr<RawPeer>> window;
      for (int i = 0; i < kEach && std::chrono::steady_clock::now() < until; ++i) {
        if (window.size() == kWindow) window.pop_front();
        window.push_back(std::make_unique<RawPeer>(
            http->port(), 0, "127.0." + std::to_string(10 + c) + "." + std::to_string(i / kPerAddress + 1)));
        connected += window.back()->connected();
        window.back()->send("GET /test/json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        window.back()->readReply();
        if (i % 2) window.back()->resetOnClose();
      }
    });
  }
  for (auto& t : churners) t.join();
  EXPECT_EQ(connected, kChurners * kEach);

  RawPeer after(http->port(), 0, "127.0.20.1");
  after.send("GET /test/json?q=after HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string reply = after.readToEnd();
  EXPECT_EQ(statusOf(reply), 200) << reply.substr(0, 200);
  EXPECT_LE(http->load().connections, kBound);
  held.clear();
  EXPECT_TRUE(http->waitUntilNoConnections(10));
  EXPECT_EQ(http->load().idle, 0u);
}

// A request that has come whole on the idle connection whose place a
// newcomer is given is answered all the same, and the connection keeps its
// place: the newcomer takes another idle one, or with none is refused. A
// head begun and not ended is no request: that connection gives way.
TEST_F(HttpLayerTest, ARequestArrivingAsItsConnectionIsTakenIsAnswered) {
  struct Case {
    const char* what;
    std::size_t bound;
    std::string first;  // what the oldest idle connection sends just before the newcomer comes
    int firstStatus;    // 0: closed unanswered
    int newcomerStatus;
  };
  const Case cases[] = {
      {"a request, another idle place", 2, "GET /test/wait HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200, 200},
      {"a request, no other place", 1, "GET /test/wait HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200, 503},
      {"a head begun", 1, "GET /test/wait HTTP/1.1\r\nHost: 127.0.0.1\r\n", 0, 200},
  };
  const std::string ask = "GET /test/json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<std::chrono::milliseconds> clock{std::chrono::milliseconds(0)};
    const auto start = std::chrono::steady_clock::now();
    auto http = citysim::HttpServer::listen(
        0, [this](const citysim::RawRequest& request) { return sim_->serve(request); }, 10, c.bound,
        [&] { return start + clock.load(); });
    ASSERT_TRUE(http);
    // The request and the newcomer come as near together as a client can
    // send them, so that the server meets both at once in some of the rounds.
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(round);
      {
        std::lock_guard lock(meeting_);
        released_ = false;
      }
      std::vector<std::unique_ptr<RawPeer>> idle;
      for (std::size_t i = 0; i < c.bound; ++i) {
        idle.push_back(std::make_unique<RawPeer>(http->port(), 0, "127.0.6.1"));
        // One after the other awaits its request, the first the oldest.
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             http->load().idle < i + 1 && std::chrono::steady_clock::now() < until;)
          std::this_thread::yield();
        ASSERT_EQ(http->load().idle, i + 1);
      }
      // Their grace is over: their places may be taken.
      clock = clock.load() + std::chrono::milliseconds(citysim::kRequestGrace);
      idle.front()->send(c.first);
      {
        RawPeer newcomer(http->port(), 0, "127.0.6.2");
        newcomer.send(ask);
        EXPECT_EQ(statusOf(newcomer.readToEnd()), c.newcomerStatus);
      }
      {
        std::lock_guard lock(meeting_);
        released_ = true;
      }
      met_.notify_all();
      const std::string first = idle.front()->readReply();
      EXPECT_EQ(statusOf(first), c.firstStatus) << first.substr(0, 200);
      idle.clear();
      ASSERT_TRUE(http->waitUntilNoConnections(10));
    }
  }
}

// Every descriptor a connection holds counts in the bound: a download's open
// file as well as its socket. At a file limit that leaves the bound little
// room, strangers' connections fill the bound, and then each asks for the
// file and reads nothing of it: a file with every place within its chance
// is answered 503 rather than opened past the bound (that refusal lingers,
// a place the next one's file takes), so that each download holds two
// descriptors of the bound and no more than the bound are held; and a
// newcomer is accepted and served in the place of a download whose reader
// has taken nothing for its chance.
TEST_F(HttpLayerTest, AtASmallFileLimitDownloadsHoldNoMoreDescriptorsThanTheBound) {
  // The bound is the file limit less what the process keeps for itself and
  // for refusals; the rest of that room is taken up here, so that a
  // download's file beyond the bound has no descriptor to open. The test's
  // own ends of the connections (the strangers' and the owner's) are made
  // before, and the room given back before anything is checked.
  constexpr rlim_t kLimit = 200;
  constexpr std::size_t kBound = 8, kFree = kBound + 4;
  const std::size_t openNow = FileLimit::openNow();
  FileLimit limit(kLimit);
  if (!limit.set() || openNow + kFree + 2 * kBound + 16 > kLimit) GTEST_SKIP() << openNow << " files open already";
  TestClock clock;
  auto http = citysim::HttpServer::listen(0, withBigFile(), 10, citysim::kMaxConnections, clock.clock());
  ASSERT_TRUE(http);
  ASSERT_EQ(http->maxConnections(), kBound);
  std::vector<std::unique_ptr<RawPeer>> strangers;
  for (std::size_t i = 0; i < kBound; ++i)
    strangers.push_back(std::make_unique<RawPeer>(http->port(), 4096, "127.0.9." + std::to_string(i + 1), false));
  RawPeer owner(http->port(), 0, "127.0.9.100", false);
  ASSERT_GT(limit.fill(kFree), 0u);

  // The strangers connect, then ask for the file one after the other and
  // read nothing of it.
  for (auto& peer : strangers) peer->connect();
  const bool seated = waitUntil([&] { return http->load().connections == kBound; });
  int begun = 0, refused = 0;
  for (auto& peer : strangers) {
    peer->send("GET /test/big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const int status = statusOf(peer->readHead());
    begun += status == 200;
    refused += status == 503;
  }
  const auto load = http->load();
  limit.release();
  ASSERT_TRUE(seated);
  EXPECT_EQ(begun + refused, static_cast<int>(kBound)) << "every stranger is answered";
  EXPECT_EQ(begun, static_cast<int>(kBound / 2)) << "each download holds two descriptors of the bound";
  EXPECT_EQ(load.connections + load.files, kBound);

  // Their readers have taken nothing for a grace: the owner takes a place.
  clock.advance(kGrace);
  owner.connect();
  owner.send("GET /test/json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string reply = owner.readToEnd();
  EXPECT_EQ(statusOf(reply), 200) << reply.substr(0, 200);
  // The refused and the owner linger until they hang up (the clock stands still).
  owner.hangUp();
  strangers.clear();
  EXPECT_TRUE(http->waitUntilNoConnections(10));
  EXPECT_EQ(http->load().files, 0u);
}

// When the workers are behind, requests wait their turn by address: the
// oldest waiting request of each address in turn, so that many from one
// address do not keep another's waiting; an address with too many waiting
// is answered 503 at once, not closed on; and at the bound a newcomer takes
// the place of a request that has waited past its chance, from the address
// holding the most, which is answered 503 rather than closed without a word.
TEST_F(HttpLayerTest, WaitingRequestsTakeTurnsByAddress) {
  using namespace std::chrono_literals;
  std::mutex lock;
  std::condition_variable changed;
  bool holding = false, release = false;
  std::vector<std::string> order;  // of the requests run after the held one
  const citysim::HttpServer::Serve serve = [&](const citysim::RawRequest& request) {
    std::unique_lock guard(lock);
    if (request.target == "/test/hold") {
      holding = true;
      changed.notify_all();
      changed.wait_for(guard, 20s, [&] { return release; });
    } else {
      order.push_back(request.target.substr(1));
    }
    return Reply::json({{"success", true}});
  };
  constexpr std::size_t kPerAddress = 32;
  std::atomic<std::chrono::milliseconds> clock{0ms};
  const auto start = std::chrono::steady_clock::now();
  // One worker, and room for the held request, kPerAddress + 1 from one
  // address, one from another and a silent connection.
  auto http = citysim::HttpServer::listen(
      0, serve, 10, kPerAddress + 3, [&] { return start + clock.load(); }, 1);
  ASSERT_TRUE(http);
  auto asking = [&](const std::string& from, const std::string& what) {
    auto peer = std::make_unique<RawPeer>(http->port(), 0, from);
    peer->send("GET /" + what + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return peer;
  };
  auto held = asking("127.0.8.1", "test/hold");
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, 10s, [&] { return holding; }));
  }
  std::vector<std::unique_ptr<RawPeer>> a;
  for (std::size_t i = 0; i < kPerAddress; ++i) {
    a.push_back(asking("127.0.8.1", "a" + std::to_string(i + 1)));
    ASSERT_TRUE(waitUntil([&] { return http->load().waiting == i + 1; }));
  }
  auto b = asking("127.0.8.2", "b");
  ASSERT_TRUE(waitUntil([&] { return http->load().waiting == kPerAddress + 1; }));
  {
    auto past = asking("127.0.8.1", "a-past");
    const std::string refusal = past->readToEnd();
    EXPECT_EQ(statusOf(refusal), 503) << refusal.substr(0, 200);
  }
  ASSERT_TRUE(waitUntil([&] { return http->load().connections == kPerAddress + 2; }));
  RawPeer silent(http->port(), 0, "127.0.8.4");
  ASSERT_TRUE(waitUntil([&] { return http->load().connections == kPerAddress + 3; }));

  // The requests have waited past their chance (half a grace); the silent
  // one is within its grace.
  clock = clock.load() + std::chrono::milliseconds(citysim::kRequestGrace) * 3 / 4;
  auto newcomer = asking("127.0.8.3", "c");
  const std::string first = a.front()->readToEnd();
  EXPECT_EQ(statusOf(first), 503) << "the oldest waiting request of the address holding the most gave its place, "
                                     "and is told the server is busy: "
                                  << first.substr(0, 200);
  ASSERT_TRUE(waitUntil([&] { return http->load().waiting == kPerAddress + 1; }));
  {
    std::lock_guard guard(lock);
    release = true;
  }
  changed.notify_all();
  EXPECT_EQ(statusOf(held->readReply()), 200);
  EXPECT_EQ(statusOf(b->readReply()), 200);
  EXPECT_EQ(statusOf(newcomer->readReply()), 200);
  for (std::size_t i = 1; i < kPerAddress; ++i) EXPECT_EQ(statusOf(a[i]->readReply()), 200) << "a" << i + 1;
  std::lock_guard guard(lock);
  std::vector<std::string> expected{"a2", "b", "c"};
  for (std::size_t i = 3; i <= kPerAddress; ++i) expected.push_back("a" + std::to_string(i));
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(silent.stillOpen());
}

// A download is a place like any other: its file is one descriptor more
// than its connection's place, and at the bound it takes the place of a
// connection that has had its chance, as a newcomer does. So a newcomer's
// download starts while idle strangers fill the bound (its connection takes
// one stranger's place, its file another's), and the descriptors held never
// pass the bound; with every other place within its chance the download is
// answered 503.
TEST_F(HttpLayerTest, ADownloadAmongIdleStrangersTakesAPlaceForItsFile) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    std::size_t bound, strangers;
    std::chrono::milliseconds then;  // the clock moves on by this once they are in
    int status;                      // the download's
    std::size_t closed;              // strangers whose places were taken
  } cases[] = {
      {"the bound full of strangers past their grace", 3, 3, kGrace, 200, 2},
      {"a free place for the connection, a stranger's for its file", 2, 1, kGrace, 200, 1},
      {"every stranger within its grace", 2, 1, 0ms, 503, 0},
  };
  const auto serve = withBigFile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestClock clock;
    auto http = citysim::HttpServer::listen(0, serve, 10, c.bound, clock.clock());
    ASSERT_TRUE(http);
    std::vector<std::unique_ptr<RawPeer>> strangers;
    for (std::size_t i = 0; i < c.strangers; ++i) {
      strangers.push_back(std::make_unique<RawPeer>(http->port(), 0, "127.0.10." + std::to_string(i + 1)));
      ASSERT_TRUE(waitUntil([&] { return http->load().idle == i + 1; }));
    }
    clock.advance(c.then);
    RawPeer download(http->port(), 4096, "127.0.10.100");
    download.send("GET /test/big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string head = download.readHead();
    EXPECT_EQ(statusOf(head), c.status) << head;
    const auto load = http->load();
    EXPECT_LE(load.connections + load.files, c.bound);
    EXPECT_EQ(load.files, c.status == 200 ? 1u : 0u);
    auto closed = [&] {
      std::size_t n = 0;
      for (const auto& stranger : strangers) n += !stranger->stillOpen();
      return n;
    };
    EXPECT_TRUE(waitUntil([&] { return closed() >= c.closed; }));
    EXPECT_EQ(closed(), c.closed);
  }
}

// A reply keeps its place while its reader keeps taking it, kSlowestReader
// bytes a second or more, however long that lasts, though the server's
// socket does not say it has room again until much of what it holds has
// gone: a slow mobile link's download is not cut for a newcomer, and once it
// stops, its place goes. One that falls behind gives its place. The reader
// takes 64 KB at a time and waits until the server's kernel has sent it
// more; then the clock moves on by the case's step, and a newcomer comes at
// a bound that the download (its connection and its file) fills.
TEST_F(HttpLayerTest, AReaderThatKeepsTakingItsDownloadKeepsItsPlace) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    std::chrono::milliseconds step;
    int rounds;  // of taking 64 KB
    bool kept;   // through every round
  } cases[] = {
      {"64 KB every half second, as a weak mobile link takes it", 500ms, 6, true},
      {"64 KB in three seconds", 3000ms, 1, false},
  };
  const std::string ask = "GET /test/json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  auto newcomer = [&](int port) {
    RawPeer peer(port, 0, "127.0.11.2");
    peer.send(ask);
    return statusOf(peer.readToEnd());
  };
  const auto serve = withBigFile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestClock clock;
    auto http = citysim::HttpServer::listen(0, serve, 10, 2, clock.clock());
    ASSERT_TRUE(http);
    RawPeer reader(http->port(), 8192, "127.0.11.1");
    reader.send("GET /test/big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_EQ(statusOf(reader.readHead()), 200);
    for (int round = 0; round < c.rounds; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(reader.take(64 * 1024));
      ASSERT_TRUE(reader.moreArrives());
      clock.advance(c.step);
      EXPECT_EQ(newcomer(http->port()), c.kept ? 503 : 200);
    }
    if (c.kept) {
      // It stops. What it took since it was last looked at keeps its place
      // kReaderAhead past the next look at most; the look after finds
      // nothing more taken.
      int status = 0;
      for (int look = 0; look < 2 && status != 200; ++look) {
        clock.advance(kGrace + citysim::kReaderAhead + 500ms);
        status = newcomer(http->port());
      }
      EXPECT_EQ(status, 200) << "a reader that stopped kept its place";
    }
    reader.readToEnd();
    EXPECT_TRUE(reader.closedByServer()) << "the download was not cut";
  }
}

// A download whose file has gone out whole gives the file's place back at
// once, while its kept-alive connection awaits its next request: at a bound
// of two, a newcomer then finds the free place rather than a 503.
TEST_F(HttpLayerTest, AFinishedDownloadGivesItsFilesPlaceBack) {
  TestClock clock;
  auto http = listen(2, clock);
  ASSERT_TRUE(http);
  RawPeer download(http->port(), 0, "127.0.12.1");
  download.send("GET /test/diskfile HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  const std::string reply = download.readReply();
  EXPECT_EQ(statusOf(reply), 200);
  EXPECT_TRUE(reply.ends_with(kFile)) << reply;
  // Answered on its connection's strand after the end of the download.
  download.send("GET /test/json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(statusOf(download.readReply()), 200);
  EXPECT_EQ(http->load().files, 0u);
  RawPeer newcomer(http->port(), 0, "127.0.12.2");
  newcomer.send("GET /test/json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(statusOf(newcomer.readToEnd()), 200);
  EXPECT_TRUE(download.stillOpen());
}

// Past the bound with no place that has had its chance (kept-alive clients
// that read their replies hold every place within it so), a newcomer is
// answered 503 and its refusal lingers for it to read, kMostRefusing at
// once at most; past those a newcomer is answered at once and closed, never
// closed without a word, whether it asks at once or waits to read first.
TEST_F(HttpLayerTest, PastEveryRefusalSlotANewcomerIsStillAnswered) {
  TestClock clock;
  auto http = listen(1, clock);
  ASSERT_TRUE(http);
  RawPeer held(http->port(), 0, "127.0.13.1");
  ASSERT_TRUE(waitUntil([&] { return http->load().idle == 1; }));
  std::vector<std::unique_ptr<RawPeer>> refused;
  for (std::size_t i = 0; i < citysim::kMostRefusing; ++i)
    refused.push_back(std::make_unique<RawPeer>(http->port(), 0, "127.0.14." + std::to_string(i + 1)));
  ASSERT_TRUE(waitUntil([&] { return http->load().refusing == citysim::kMostRefusing; }));
  for (bool asksAtOnce : {true, false}) {
    SCOPED_TRACE(asksAtOnce ? "asks at once" : "reads first");
    RawPeer newcomer(http->port(), 0, "127.0.13.2");
    if (asksAtOnce) newcomer.send("GET /test/json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string reply = newcomer.readToEnd();
    EXPECT_EQ(statusOf(reply), 503) << reply;
    EXPECT_TRUE(newcomer.closedByServer());
  }
  EXPECT_EQ(http->load().refusing, citysim::kMostRefusing);
  EXPECT_TRUE(held.stillOpen());
}

// A request that no worker has started within kStartWithin (on the server's
// clock) is answered 503 rather than left waiting: the server cannot do it
// soon, and says so. The one worker is held meanwhile; its request is
// answered as ever once released.
TEST_F(HttpLayerTest, ARequestNotStartedInItsTimeIsAnsweredBusy) {
  TestClock clock;
  auto http = listen(8, clock, 1);
  ASSERT_TRUE(http);
  RawPeer held(http->port(), 0, "127.0.17.1");
  held.send("GET /test/wait HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  {
    std::unique_lock lock(meeting_);
    ASSERT_TRUE(met_.wait_for(lock, std::chrono::seconds(10), [this] { return inHandler_ == 1; }));
  }
  RawPeer waiting(http->port(), 0, "127.0.17.2");
  waiting.send("GET /test/json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_TRUE(waitUntil([&] { return http->load().waiting == 1; }));
  clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(citysim::kStartWithin));
  const std::string reply = waiting.readToEnd();
  EXPECT_EQ(statusOf(reply), 503) << reply;
  {
    std::lock_guard lock(meeting_);
    released_ = true;
  }
  met_.notify_all();
  EXPECT_EQ(statusOf(held.readReply()), 200);
}

// Quick requests take their turns apart from slow ones, and slow ones never
// hold every worker: with slow requests from many addresses waiting and all
// the workers but one busy with them, a quick request from a new address is
// answered at once. A path is slow once its requests have cost a worker a
// few milliseconds of processor time, over a few of them. A server stopped
// while slow requests wait lets them go.
TEST_F(HttpLayerTest, AQuickRequestDoesNotWaitBehindSlowOnes) {
  using namespace std::chrono_literals;
  auto processorTime = [] {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };
  const citysim::HttpServer::Serve serve = [&](const citysim::RawRequest& request) {
    if (!request.target.starts_with("/test/slow")) return sim_->serve(request);
    for (const auto until = processorTime() + 4ms; processorTime() < until;) {
    }
    if (request.target.ends_with("hold=1")) {
      std::unique_lock lock(meeting_);
      ++inHandler_;
      met_.notify_all();
      met_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
    }
    return Reply::json({{"success", true}});
  };
  TestClock clock;
  auto http = citysim::HttpServer::listen(0, serve, 10, 64, clock.clock(), 2);
  ASSERT_TRUE(http);
  auto ask = [&](const std::string& from, const std::string& target) {
    auto peer = std::make_unique<RawPeer>(http->port(), 0, from);
    peer->send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return peer;
  };
  // The server learns what the path costs, over a few of its requests.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(statusOf(ask("127.0.15.1", "/test/slow")->readReply()), 200);
  constexpr std::size_t kSlow = 8;
  std::vector<std::unique_ptr<RawPeer>> slow;
  for (std::size_t i = 0; i < kSlow; ++i) slow.push_back(ask("127.0.15." + std::to_string(i + 2), "/test/slow?hold=1"));
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard lock(meeting_);
    return inHandler_ >= 1 && inHandler_ + http->load().waiting == kSlow;
  }));
  const std::string quick = ask("127.0.15.100", "/test/json")->readReply();
  EXPECT_EQ(statusOf(quick), 200) << "the quick request waited behind the slow ones";
  {
    std::lock_guard lock(meeting_);
    released_ = true;
  }
  met_.notify_all();
  for (auto& peer : slow) EXPECT_EQ(statusOf(peer->readReply()), 200);

  // The server stops while slow requests wait: they go with it, before what
  // their sockets need does.
  {
    std::lock_guard lock(meeting_);
    released_ = false;
    inHandler_ = 0;
  }
  constexpr std::size_t kWaiting = 30;
  std::vector<std::unique_ptr<RawPeer>> left;
  for (std::size_t i = 0; i <= kWaiting; ++i)
    left.push_back(ask("127.0.18." + std::to_string(i + 1), "/test/slow?hold=1"));
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard lock(meeting_);
    return inHandler_ == 1 && http->load().waiting == kWaiting;
  }));
  {
    std::lock_guard lock(meeting_);
    released_ = true;
  }
  met_.notify_all();
  http.reset();
  for (auto& peer : left) {
    peer->readToEnd();
    EXPECT_TRUE(peer->closedByServer());
  }
}

// With no descriptor left in the process, a newcomer is still accepted, on
// the one the server keeps in reserve, and answered; the next finds none,
// and accepting waits (rather than trying again and again) until a
// connection lets its descriptor go, and then takes it. The server's clock
// stands still: only the descriptor let go lets the second in.
TEST_F(HttpLayerTest, WithNoDescriptorLeftANewcomerIsAnsweredAndAcceptingWaits) {
  constexpr rlim_t kLimit = 200;
  const std::size_t openNow = FileLimit::openNow();
  FileLimit limit(kLimit);
  if (!limit.set() || openNow + 32 > kLimit) GTEST_SKIP() << openNow << " files open already";
  TestClock clock;
  auto http = listen(citysim::kMaxConnections, clock);
  ASSERT_TRUE(http);
  const std::string ask = "GET /test/json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  {
    // One connection's life first, while descriptors are left: the
    // sanitizers look up each new type of object with a descriptor of their
    // own, and would take the one missing for a fault.
    RawPeer warm(http->port(), 0, "127.0.16.3");
    warm.send(ask);
    ASSERT_EQ(statusOf(warm.readReply()), 200);
  }
  ASSERT_TRUE(http->waitUntilNoConnections(10));
  RawPeer first(http->port(), 0, "127.0.16.1", false), second(http->port(), 0, "127.0.16.2", false);
  // Nothing is checked until the descriptors are given back: a failure's
  // message would need one.
  limit.fill(0);
  first.connect();
  first.send(ask);
  const int firstStatus = statusOf(first.readReply());
  second.connect();
  second.send(ask);
  const bool secondTried = waitUntil([&] { return http->load().acceptsFailed >= 2; });
  // The server answers on meanwhile, and does not try to accept again.
  first.send(ask);
  const int againStatus = statusOf(first.readReply());
  const std::size_t failed = http->load().acceptsFailed;
  first.hangUp();
  const int secondStatus = statusOf(second.readReply());
  limit.release();
  EXPECT_EQ(firstStatus, 200) << "the newcomer was not accepted on the reserve";
  EXPECT_TRUE(secondTried);
  EXPECT_EQ(againStatus, 200);
  EXPECT_EQ(failed, 2u) << "accepting tried again with no descriptor let go";
  EXPECT_EQ(secondStatus, 200);
}

}  // namespace
