#include "server/http_server.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace citysim {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The most of a request head (line and headers) held at once: past it the
// request is refused without reading on.
constexpr std::size_t kMaxRequestHead = 32 * 1024;
// A reply the peer does not take within this is dropped with its connection;
// a file, when the peer takes none of it for this long.
constexpr std::chrono::seconds kReplySeconds{60};
// After a refusal that closes the connection, what the peer still sends is
// read and thrown away for a moment (on the server's clock), so that the
// refusal reaches it before the close rather than being lost to a reset.
constexpr std::chrono::seconds kLingerSeconds{2};
constexpr std::size_t kLingerBytes = 1024 * 1024;
constexpr std::size_t kDiscardBytes = 4096;
// What a reader has taken keeps its reply's place in steps of this at least
// (Connection::readerTook).
constexpr std::uint64_t kCreditStep = 16 * 1024;
// The most of a file sent in one turn of a connection, so that a fast peer
// does not keep a thread from the others.
constexpr std::uint64_t kFileTurn = 256 * 1024;
// Files the process keeps for other things than connections (its store, the
// city packages, and in the simulator the app's own).
constexpr std::size_t kSpareFiles = 128;
// How often the deadlines on the server's clock (kStartWithin,
// kLingerSeconds) are looked at, while any is set.
constexpr std::chrono::milliseconds kDeadlineCheck{100};
// A request waiting this long for a worker may give its place to a
// newcomer: the server is behind, and the request may not start in time.
constexpr std::chrono::milliseconds kWaitChance = kRequestGrace / 2;
// Requests of one address waiting for a worker at once; one more is
// answered 503 at once. An app's screen may send a dozen requests side by
// side, and each waits on a connection of its own.
constexpr std::size_t kMostWaitingPerAddress = 32;
// With no descriptor to accept a connection with, and none in reserve, the
// next accept waits until a connection or a reply's file has let one go, or
// this long on the server's clock (something else may have), rather than
// failing again at once; looked at every kAcceptLook meanwhile.
constexpr std::chrono::milliseconds kAcceptPause{50};
constexpr std::chrono::milliseconds kAcceptLook{5};
// A path whose requests have recently cost a worker less processor time
// than this is quick: its requests take their turns apart from slow ones
// (searches, routes), so that they never wait behind a slow one of every
// address. Processor time, not the time on the clock: a request that waits
// on a lock or the disk leaves the processor to others.
constexpr std::chrono::nanoseconds kQuickCost = std::chrono::milliseconds(2);
// Paths whose cost is kept (the router's own are a few dozen); one past
// them counts as quick.
constexpr std::size_t kMostCostPaths = 1024;
// After this many connections at once, the last of them to close hands the
// memory they freed back to the system: the allocator would keep it for
// good.
constexpr std::size_t kTrimAfter = 256;

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

constexpr std::string_view kBusy = "服务器繁忙，请稍后再试";

// sendfile has no MSG_NOSIGNAL: writing to a peer that has gone raises
// SIGPIPE, which would end the process. This holds the signal back on the
// calling thread while it lives, and takes one that was raised away before
// letting it through again.
class QuietPipe {
 public:
  QuietPipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~QuietPipe() {
    const int saved = errno;
    const timespec none{0, 0};
    while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    errno = saved;
  }
  QuietPipe(const QuietPipe&) = delete;
  QuietPipe& operator=(const QuietPipe&) = delete;

 private:
  sigset_t pipe_, before_;
};

// An error of the HTTP parser: what the peer sent is no request.
bool isParseError(const beast::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_target).category();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string_view trimmedBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// What a Range header asks of a file of `total` bytes. A header that cannot
// be read, or asks for several ranges, is ignored: the whole file goes out.
struct RangeAsk {
  enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
  std::uint64_t first = 0, last = 0;  // Part: both included
};

RangeAsk rangeOf(std::string_view header, std::uint64_t total) {
  header = trimmedBlanks(header);
  constexpr std::string_view kUnit = "bytes=";
  if (header.size() < kUnit.size() || !equalsIgnoringCase(header.substr(0, kUnit.size()), kUnit)) return {};
  std::string_view spec = trimmedBlanks(header.substr(kUnit.size()));
  auto dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return {};
  auto from = trimmedBlanks(spec.substr(0, dash)), to = trimmedBlanks(spec.substr(dash + 1));
  if (from.empty()) {  // the last N bytes
    auto n = decimal(to);
    if (!n) return {};
    if (*n == 0 || total == 0) return {RangeAsk::Unsatisfiable};
    return {RangeAsk::Part, total - std::min(*n, total), total - 1};
  }
  auto first = decimal(from);
  if (!first) return {};
  std::uint64_t last = total == 0 ? 0 : total - 1;
  if (!to.empty()) {
    auto end = decimal(to);
    if (!end || *end < *first) return {};
    last = std::min(last, *end);
  }
  if (*first >= total) return {RangeAsk::Unsatisfiable};
  return {RangeAsk::Part, *first, last};
}

// The bytes of a reply's body that go out: all of them, or the part Range asks for.
struct Part {
  std::uint64_t first = 0, length = 0;
};

// A file reply cut to what Range asks for: a 206 and the part to send (a
// string body is cut here), or a 416 refusal. If-Range makes the Range count
// only while the file is still the one the client names (its strong ETag): a
// part of another version would not fit the client's partial file, so the
// whole file goes out instead.
Part applyRange(Reply& reply, std::string_view range, std::string_view ifRange) {
  const std::uint64_t total = reply.file ? reply.file->size() : reply.body.size();
  const Part whole{0, total};
  if (range.empty()) return whole;
  if (!ifRange.empty()) {
    auto etag = std::find_if(reply.headers.begin(), reply.headers.end(),
                             [](const auto& h) { return equalsIgnoringCase(h.first, "ETag"); });
    if (etag == reply.headers.end() || etag->second.starts_with("W/") || etag->second != trimmedBlanks(ifRange))
      return whole;
  }
  RangeAsk ask = rangeOf(range, total);
  if (ask.kind == RangeAsk::Whole) return whole;
  if (ask.kind == RangeAsk::Unsatisfiable) {
    Reply refused = Reply::failure("请求的范围超出了文件大小", 416);
    refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
    reply = std::move(refused);
    return {0, reply.body.size()};
  }
  reply.status = 206;
  reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(ask.first) + "-" + std::to_string(ask.last) +
                                                  "/" + std::to_string(total));
  const Part part{ask.first, ask.last - ask.first + 1};
  if (reply.file) return part;
  reply.body = reply.body.substr(part.first, part.length);
  return {0, part.length};
}

}  // namespace

namespace {
class Connection;
// How the server counts a connection: served, refused (answered 503), or
// not at all (not yet seated, or its place handed to another).
enum class Seat { None, Served, Refused };
}  // namespace

struct HttpServer::Impl {
  Impl(Serve serve, double requestSeconds, std::size_t maxConnections, Clock clock, std::size_t workers)
      : serve(std::move(serve)),
        requestTime(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(requestSeconds))),
        maxConnections(maxConnections),
        clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
        workerCount(workers > 0 ? workers : std::max<std::size_t>(8, std::thread::hardware_concurrency())),
        workers(workerCount) {}

  void accept();
  // Accepting found no descriptor and none in reserve: it waits (kAcceptPause).
  void pauseAccepting(std::chrono::steady_clock::time_point since);

  const Serve serve;
  const std::chrono::steady_clock::duration requestTime;
  const std::size_t maxConnections;
  const Clock clock;
  const std::size_t workerCount;
  int port = 0;  // bound
  // A descriptor kept open for nothing: when accepting finds none left, it
  // is let go so that the newcomer is accepted and answered (if only with a
  // refusal), and taken again after. On io, one accept at a time.
  int reserve = -1;
  // A connection or a reply's file has let a descriptor go since accepting
  // last found none.
  std::atomic<bool> descriptorFreed{false};
  // Counted by the connections themselves, which may outlive io's threads:
  // declared before io, so that they are still there when io's destruction
  // lets the last connections go. files: replies' open files, counted in the
  // bound with the connections (each is a descriptor as a connection is).
  std::atomic<std::size_t> open{0}, files{0}, refusing{0}, idle{0}, waiting{0}, held{0}, mostHeld{0}, acceptsFailed{0};
  std::mutex closing;
  std::condition_variable closed;  // a connection has gone
  std::size_t mostSinceTrim = 0;   // connections at once since the memory was last handed back; under closing

  // Every connection served has one entry in its address's lists, from when
  // it is seated until it goes: in Held while a newcomer may not take it
  // (its request is being handled, or a newcomer has taken it already), or
  // in the list of what it is doing, with the moment from which its place
  // may be taken. Each of those lists gets its moments in rising order, as
  // each adds the same span to the time of joining, but Replying, whose
  // moments follow what each reader takes: a newcomer looks at the first of
  // each list only, and a reply's place may so be looked at a little late,
  // never early. An entry is moved or taken out only under closing: by its
  // connection, or by placeFor, which takes only a connection it holds
  // alive, and moves the entry of one being destroyed to Held for its
  // destructor to take out.
  enum List : std::size_t {
    Held,
    Awaiting,  // awaiting a request: a grace after it began to
    Replying,  // its reply going out: a grace after its reader has fallen behind kSlowestReader
    Closing,   // lingering after its last reply: at once
    Waiting,   // its request waiting for a worker: once it has waited kWaitChance
    kLists
  };
  using Moment = std::chrono::steady_clock::time_point;
  struct Place {
    std::weak_ptr<Connection> connection;
    Connection* raw;  // to move the entry of one being destroyed
    Moment from{};
  };
  using Entry = std::list<Place>::iterator;
  struct Address;
  // Addresses with a place that may be taken, holding the most first, then
  // by their earliest moment: a newcomer looks at the first of each count
  // only, never at every address.
  struct Rank {
    std::size_t count;
    Moment earliest;
    Address* address;
    bool operator<(const Rank& other) const {
      if (count != other.count) return count > other.count;
      if (earliest != other.earliest) return earliest < other.earliest;
      return std::less<Address*>()(address, other.address);
    }
  };
  // Requests take their turns in two lanes: quick ones and slow ones.
  enum Lane : std::size_t { Quick, Slow, kLanes };
  // A request read whole, waiting for a worker.
  struct Job {
    std::shared_ptr<Connection> connection;
    RawRequest request;
    Lane lane = Quick;
  };
  struct Address {
    std::size_t count = 0;
    std::array<std::list<Place>, kLists> lists;
    std::optional<std::set<Rank>::iterator> ranked;
    // Its requests waiting for a worker in each lane, oldest first, and its
    // turn among the addresses with some there (while it has any).
    std::array<std::deque<Job>, kLanes> jobs;
    std::array<std::optional<std::list<Address*>::iterator>, kLanes> turn;
    std::size_t waiting = 0;
  };
  // Under closing.
  std::unordered_map<std::string, Address> byAddress;
  std::set<Rank> ranks;
  // Addresses with requests waiting in each lane, in turn: a worker starts
  // the oldest request of the first, which then goes to the back. The lanes
  // take turns too, and slow requests run on all workers but one at most.
  std::array<std::list<Address*>, kLanes> turns;
  Lane lastLane = Slow;
  std::size_t slowRunning = 0;
  bool stopping = false;  // the server is going: workers start nothing more
  // What a request of each path has recently cost a worker (processor time).
  std::unordered_map<std::string, std::chrono::nanoseconds> costs;
  // Deadlines on the server's clock, so that a test's clock decides them: a
  // request waiting for a worker has kStartWithin to start, a connection
  // lingering after its last reply kLingerSeconds to go. Each kind in the
  // order they were set (each adds the same span), as the connection and
  // the count of requests it had then: one whose connection has moved on
  // (started its request) or gone is passed over. Looked at every
  // kDeadlineCheck while any is set; under closing.
  enum Wait : std::size_t { Start, Linger, kWaits };
  struct Deadline {
    Moment at;
    std::weak_ptr<Connection> connection;
    std::uint64_t request;
  };
  std::array<std::deque<Deadline>, kWaits> deadlines;
  bool checkingDeadlines = false;

  // What a newcomer given a place wants it for: a connection of its own, or
  // the file of the reply it is about to send.
  enum class Claim { Place, File };
  // Seats a connection just accepted, or a newcomer whose promised place was
  // kept by the connection that had it: served while there is room; at the
  // bound in the place of another (placeFor), once that one has closed
  // (handOver); otherwise answered 503, lingering while fewer than
  // kMostRefusing are, at once past them.
  void admit(std::shared_ptr<Connection> newcomer);
  // A reply's file, for a connection about to send it: held while the
  // bound has room; at the bound in the place of another, as a newcomer is
  // seated; otherwise the connection is answered 503 instead.
  void admitFile(std::shared_ptr<Connection> claimant);
  // The connection given a claimant's place has kept it: the claimant looks again.
  void claimAgain(std::shared_ptr<Connection> claimant, Claim claim);
  // At the bound: a place that has had its chance (its moment has come), of
  // the address holding the most among those with one, the one whose moment
  // came first. Held alive, so that it lives until it has given way, and
  // moved to Held (a request waiting for a worker is taken out of the
  // queue); requests: how many it had had then. Nothing: no place has had
  // its chance. Under closing.
  std::shared_ptr<Connection> placeFor(std::uint64_t& requests);
  // `from`, taken for `heir`, has closed: the heir is served in its place
  // (or its file held there).
  void handOver(Connection& from, std::shared_ptr<Connection> heir, Claim claim);
  // Count a connection in and out; under closing.
  void seatIn(Connection& connection, Seat seat);
  void seatOut(Connection& connection);
  // A reply's file: held while the bound has room for one more descriptor;
  // given back when the reply is done. Under closing.
  bool holdFile(Connection& connection);
  void releaseFile(Connection& connection);
  // A request joins its address's turn in its path's lane (false: its
  // address has too many waiting), leaves it unstarted, or the next is
  // started (a worker's). Under closing.
  bool enqueue(Connection& connection, RawRequest request);
  void dequeue(Connection& connection);
  std::optional<Job> nextJob();
  // A worker: starts waiting requests while there are some it may start.
  void work();
  // A deadline is set for a connection (under closing); those past are
  // acted on: a request that has waited kStartWithin is answered 503, a
  // connection that has lingered kLingerSeconds closes. On io, every
  // kDeadlineCheck while any is set.
  void setDeadline(Wait wait, Connection& connection, Moment at);
  void watchDeadlines();  // under closing
  void checkDeadlines();
  // Moves a connection's entry to the back of a list; under closing.
  void move(Connection& connection, List to, Moment from);
  // Puts an address where its count and earliest place rank it now, or
  // takes it out of the ranks when it has no place to take; under closing.
  void rank(Address& address);
  // Handlers of io and jobs of workers hold this object by reference: it is
  // destroyed only after both have stopped. The members go in reverse order,
  // so the connections that unrun jobs and handlers still hold close their
  // sockets while io lives.
  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::steady_timer acceptPause{io};
  asio::steady_timer deadlineCheck{io};
  std::vector<std::thread> ioThreads;
  asio::thread_pool workers;
};

namespace {

// One connection: requests read one after the other on its strand, each
// answered before the next is read. A connection past the server's bound
// (refused) reads nothing: it is answered 503 and closed.
//
// Its life and its entry: while served it has an entry in its address's
// lists (at_, under the server's lock), moved as it awaits a request, has
// one handled, replies and lingers. A newcomer at the bound takes it under
// that lock, holding the connection alive and moving its entry to Held, and
// hands it the newcomer (giveWay); on its strand the connection then either
// closes and hands its place over, or, when a request has come whole since,
// answers it and sends the newcomer to be seated anew. The destructor takes
// out its entry, under the same lock.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // Not counted until the server seats it (admit); it counts itself out when it goes.
  Connection(tcp::socket socket, std::string peer, HttpServer::Impl& server)
      : stream_(std::move(socket)), server_(server), peer_(std::move(peer)) {}
  ~Connection() {
    server_.held -= held_;
    // Closed before it is counted out, so that an accept waiting for a
    // descriptor finds this one free.
    beast::error_code ignored;
    stream_.socket().close(ignored);
    server_.descriptorFreed = true;
    bool trim = false;
    {
      std::lock_guard lock(server_.closing);
      server_.seatOut(*this);
      if (server_.open == 0 && server_.refusing == 0 && server_.mostSinceTrim >= kTrimAfter) {
        server_.mostSinceTrim = 0;
        trim = true;
      }
    }
    server_.closed.notify_all();
    if (trim) ::malloc_trim(0);
  }

  // Once seated: served, or refused.
  void start(bool refused) {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this(), refused] {
      if (refused) return self->send(Reply::failure(kBusy, 503), false, {});
      self->readRequest();
    });
  }

  // A newcomer has been given this connection's place (for a connection of
  // its own or its reply's file: claim); `requests` it had had by then.
  // Unless a request has come whole, or its reader has kept up with its
  // reply, by the time this runs on the strand, the connection closes and
  // the newcomer is served in its place (close): a reply still going out is
  // cut. Bytes that have arrived are read first, and no more are waited for
  // (Reads): a request whole by then is answered and the connection keeps
  // its place, the newcomer seated anew (onRequest). A head begun is no
  // request.
  void giveWay(std::shared_ptr<Connection> heir, std::uint64_t requests, HttpServer::Impl::Claim claim) {
    asio::dispatch(
        stream_.get_executor(), [self = shared_from_this(), heir = std::move(heir), requests, claim]() mutable {
          // What its reader has taken since it was last looked at may keep it.
          if (self->replying_) self->readerTook(false);
          bool keep;
          {
            std::lock_guard lock(self->server_.closing);
            keep = self->requests_ != requests || (self->replying_ && self->want_.first == HttpServer::Impl::Replying &&
                                                   self->want_.second > self->server_.clock());
            if (keep) self->keepPlace();
          }
          if (keep) return self->server_.claimAgain(std::move(heir), claim);
          self->heir_ = std::move(heir);
          self->claim_ = claim;
          auto& socket = self->stream_.socket();
          // Its request was given up unstarted: it is told so, in what one write
          // that cannot wait puts out, rather than closed without a word; the
          // newcomer does not wait on it.
          if (self->givenUp_ && socket.is_open()) self->tellBusyAtOnce();
          // Replying, lingering or closed already, or writing 100 Continue: no
          // request to wait for.
          if (!self->reading_ || !socket.is_open()) return self->close();
          beast::error_code ec;
          if (socket.available(ec) == 0 || ec) socket.cancel(ec);
        });
  }

  const std::string& peer() const { return peer_; }
  beast::tcp_stream::executor_type executor() { return stream_.get_executor(); }

 private:
  // The whole request, head and body, must arrive within the server's
  // request time, counted from when it is awaited: a peer that trickles its
  // head line by line is cut off as surely as a silent one.
  void readRequest() {
    // Most kept-alive connections wait long for their next request, or get
    // none: while waiting they hold no buffer, and a newcomer may take their place.
    if (buffer_.size() == 0) buffer_.shrink_to_fit();
    // A new connection has a grace for its first request, a kept-alive one
    // for its next.
    list(HttpServer::Impl::Awaiting, server_.clock() + kRequestGrace);
    account();
    parser_.emplace();
    parser_->header_limit(kMaxRequestHead);
    parser_->body_limit(kMaxRequestBody);
    stream_.expires_after(server_.requestTime);
    reading_ = true;
    http::async_read_header(reads_, buffer_, *parser_,
                            beast::bind_front_handler(&Connection::onHead, shared_from_this()));
  }

  void onHead(beast::error_code ec, std::size_t) {
    reading_ = false;
    account();
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      // The parser takes the request line out of the buffer once it is
      // whole; a line still there whole counts too. Without one, the line is
      // what is too long.
      const std::string_view held(static_cast<const char*>(buffer_.data().data()), buffer_.size());
      const bool lineWhole = !parser_->get().target().empty() || held.find("\r\n") != std::string_view::npos;
      return lineWhole ? refuse(431, "请求头过长") : refuse(414, "请求行过长");
    }
    if (ec == http::error::body_limit) return refuse(413, "请求内容过长");
    if (ec == http::error::end_of_stream) return close();
    // A head that is not HTTP is refused; a peer that left or ran out of time is closed on.
    if (ec) return isParseError(ec) ? refuse(400, "请求无法解析") : close();

    const auto& request = parser_->get();
    // "GET /path HTTP/1.1" and "Name: value", as they came.
    if (request.method_string().size() + 1 + request.target().size() + 9 > kMaxRequestLine)
      return refuse(414, "请求行过长");
    std::size_t headers = 0;
    for (const auto& field : request) {
      if (++headers > kMaxHeaderCount || field.name_string().size() + field.value().size() + 2 > kMaxHeaderLine)
        return refuse(431, "请求头过长");
    }
    // Nothing the app sends has a body of unknown length.
    if (request.find(http::field::transfer_encoding) != request.end()) return refuse(411, "请求须注明内容长度");
    if (parser_->is_done()) return onRequest();
    // Giving way, it reads only what has come: a client awaiting 100 has sent no body.
    if (!heir_ && equalsIgnoringCase(view(request[http::field::expect]), "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      return asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                               [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (ec) return self->close();
                                 self->readBody();
                               });
    }
    readBody();
  }

  void readBody() {
    reading_ = true;
    http::async_read(reads_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->reading_ = false;
      if (ec == http::error::body_limit) return self->refuse(413, "请求内容过长");
      if (ec) return self->close();
      self->onRequest();
    });
  }

  void onRequest() {
    auto request = parser_->release();
    parser_.reset();
    account();
    RawRequest raw{std::string(request.method_string()),
                   std::string(request.target()),
                   std::string(request[http::field::content_type]),
                   std::move(request.body()),
                   std::string(request[http::field::cookie]),
                   std::string(request[http::field::host]),
                   peer_};
    headOnly_ = request.method() == http::verb::head;
    if (headOnly_) raw.httpMethod = "GET";
    keepAlive_ = request.keep_alive();
    range_ = view(request[http::field::range]);
    ifRange_ = view(request[http::field::if_range]);
    // The handler's time is not the peer's.
    stream_.expires_never();
    bool queued;
    {
      std::lock_guard lock(server_.closing);
      ++requests_;
      // It came whole as a newcomer was given this place: it is answered,
      // and the newcomer looks for another.
      if (heir_) taken_ = false;
      queued = server_.enqueue(*this, std::move(raw));
    }
    if (heir_) server_.claimAgain(std::move(heir_), claim_);
    if (!queued) return refuse(503, kBusy);
    // Not started within kStartWithin, it is answered that the server is
    // busy (checkDeadlines).
    asio::post(server_.workers, [server = &server_] { server->work(); });
  }

 public:
  // Its request's reply, from a worker.
  void answer(Reply reply) {
    timer_.cancel();
    // The file is one descriptor more than the connection's place: it has
    // its own place in the bound, found as a newcomer's is (fileSeated).
    if (reply.file && !fileHeld_) {
      pending_ = std::move(reply);
      return server_.admitFile(shared_from_this());
    }
    // A failing server on purpose (FaultInjector): nothing moves for a while.
    if (reply.delaySeconds > 0) {
      timer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(reply.delaySeconds)));
      timer_.async_wait([self = shared_from_this(), reply = std::move(reply)](beast::error_code ec) mutable {
        if (ec) return self->close();
        reply.delaySeconds = 0;
        self->answer(std::move(reply));
      });
      return;
    }
    Part part{0, reply.file ? reply.file->size() : reply.body.size()};
    if (reply.byteRanges && reply.status == 200) {
      part = applyRange(reply, range_, ifRange_);
      reply.headers.emplace_back("Accept-Ranges", "bytes");
    }
    const bool keepAlive = keepAlive_ && !reply.cutShort;
    send(std::move(reply), keepAlive, part);
  }

  // Whether its reply's file has found a place in the bound; with none the
  // request is answered 503 instead.
  void fileSeated(bool held) {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this(), held] {
      if (!self->pending_) return;
      Reply reply = std::move(*self->pending_);
      self->pending_.reset();
      if (!held) return self->refuse(503, kBusy);
      self->fileHeld_ = true;
      self->answer(std::move(reply));
    });
  }

  // Its request has waited kStartWithin without a worker, and is out of the queue.
  void tooLate() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->refuse(503, kBusy); });
  }
  // It has lingered kLingerSeconds after its last reply (if it still does).
  void lingered() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (self->discard_ && self->stream_.socket().is_open()) self->close();
    });
  }

  // Past the bound with every refusal slot taken: the newcomer is told at
  // once and closed, rather than closed without a word. What it has sent
  // already is read first: closing on unread bytes resets the connection,
  // which may lose the refusal on its way.
  void refuseAtOnce() {
    beast::error_code ec;
    auto& socket = stream_.socket();
    socket.non_blocking(true, ec);
    char sink[4096];
    for (int i = 0; i < 16 && !ec && socket.read_some(asio::buffer(sink), ec) > 0; ++i) {
    }
    tellBusyAtOnce();
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }

 private:
  // An HTTP-level refusal; the connection closes after it (at once when
  // giving way, so that the newcomer does not wait on the refusal).
  void refuse(int status, std::string_view message) {
    if (heir_) return close();
    parser_.reset();
    headOnly_ = false;
    send(Reply::failure(message, status), false, {});
  }

  // The head and a string body go out from memory; a file's part follows
  // from disk (sendFile). part: of a file; a string body is sent whole.
  void send(Reply reply, bool keepAlive, Part part) {
    http::response<http::empty_body> head;
    head.version(11);
    head.result(static_cast<unsigned>(reply.status));
    head.set(http::field::content_type, reply.contentType.empty() ? std::string(kJsonContentType) : reply.contentType);
    for (const auto& cookie : reply.setCookies) head.insert(http::field::set_cookie, cookie);
    for (const auto& [name, value] : reply.headers) head.set(name, value);
    head.keep_alive(keepAlive);
    const std::uint64_t length = reply.file ? part.length : reply.body.size();
    head.content_length(length);
    // A cut reply promises the whole body and closes after half of it.
    cut_ = reply.cutShort;
    const std::uint64_t sending = headOnly_ ? 0 : cut_ ? length / 2 : length;
    std::ostringstream text;
    text << head.base();
    head_ = std::move(text).str();
    if (reply.file) {
      file_ = std::move(reply.file);
      fileOffset_ = part.first;
      fileLeft_ = sending;
    } else {
      body_ = std::move(reply.body);
      body_.resize(static_cast<std::size_t>(sending));
    }
    replyKeepAlive_ = keepAlive;
    account();
    replying_ = true;
    written_ = takenSeen_ = 0;
    lookedAt_ = keptUntil_ = server_.clock();
    list(HttpServer::Impl::Replying, keptUntil_ + kRequestGrace);
    stream_.expires_after(kReplySeconds);
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(head_), asio::buffer(body_)};
    // Told after each step of the write how much has gone: what the reader
    // takes keeps its place.
    auto moved = [self = shared_from_this()](const beast::error_code& ec, std::size_t n) -> std::size_t {
      if (ec) return 0;
      self->written_ = n;
      self->readerTook(true);
      return 64 * 1024;
    };
    asio::async_write(stream_, buffers, std::move(moved),
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        std::string().swap(self->head_);
                        std::string().swap(self->body_);
                        self->account();
                        if (ec) return self->close();
                        if (self->fileLeft_ > 0) {
                          // sendfile must not wait for the peer: the strand waits instead.
                          self->stream_.socket().native_non_blocking(true, ec);
                          if (ec) return self->close();
                          self->stream_.expires_never();
                          self->lastMove_ = std::chrono::steady_clock::now();
                          self->watchFile();
                          return self->sendFile();
                        }
                        self->replied();
                      });
  }

  // How much of the reply its reader has taken: what the socket has sent
  // of what was written to it (bytes still unsent are the kernel's, not the
  // reader's). Each kSlowestReader bytes taken keep the place a second
  // longer, counted from when the reply began, up to kReaderAhead past now.
  // The place may be taken a grace after the reader has fallen behind. So a reader that
  // keeps up keeps its place for as long as the reply lasts, and one that
  // takes nothing (its buffers full) has had its chance a grace after it
  // stopped, as a silent newcomer has. Looked at as the socket takes more
  // (throttled: at most every eighth of a grace) and when a newcomer is
  // given the place: the socket may not say it has room again until much of
  // what it holds has gone. Bytes count by kCreditStep at least, so that
  // what trickles into a peer's small buffers after they first fill keeps
  // no place; and a second for each kSlowestReader less a quarter, so that
  // a reader at kSlowestReader keeps ahead whatever the size of its reads
  // (a second's worth at most).
  void readerTook(bool throttled) {
    const auto now = server_.clock();
    if (throttled && now < lookedAt_ + kRequestGrace / 8) return;
    lookedAt_ = now;
    int unsent = 0;
    if (::ioctl(stream_.socket().native_handle(), SIOCOUTQNSD, &unsent) != 0 || unsent < 0) return;
    const std::uint64_t taken = written_ - std::min<std::uint64_t>(written_, static_cast<std::uint64_t>(unsent));
    if (taken >= takenSeen_ + kCreditStep) {
      const std::chrono::duration<double> paid(static_cast<double>(taken - takenSeen_) /
                                               (static_cast<double>(kSlowestReader) * 3 / 4));
      keptUntil_ = std::min(keptUntil_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(paid),
                            now + std::chrono::steady_clock::duration(kReaderAhead));
      takenSeen_ = taken;
    }
    list(HttpServer::Impl::Replying, keptUntil_ + kRequestGrace);
  }

  // The reply's file is done with: its descriptor closes and leaves the bound.
  void dropFile() {
    fileHeld_ = false;
    if (!file_) return;
    file_.reset();
    {
      std::lock_guard lock(server_.closing);
      server_.releaseFile(*this);
    }
    server_.descriptorFreed = true;
  }

  // A file goes from the page cache to the socket as the peer takes it
  // (sendfile), so that a download holds none of it in memory however slowly
  // it is read.
  void sendFile() {
    // Closed while a step of the write was on its way to the strand.
    if (!file_) return close();
    auto& socket = stream_.socket();
    std::uint64_t turn = 0;
    bool failed = false;
    {
      QuietPipe quiet;
      while (fileLeft_ > 0 && turn < kFileTurn) {
        auto offset = static_cast<off_t>(fileOffset_);
        const ssize_t n = ::sendfile(socket.native_handle(), file_->descriptor(), &offset,
                                     static_cast<std::size_t>(std::min(fileLeft_, kFileTurn - turn)));
        if (n > 0) {
          fileOffset_ += static_cast<std::uint64_t>(n);
          fileLeft_ -= static_cast<std::uint64_t>(n);
          turn += static_cast<std::uint64_t>(n);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The peer has gone, or the file ends short of what the head promised.
        failed = true;
        break;
      }
    }
    if (failed) return close();
    if (fileLeft_ == 0) {
      written_ += turn;
      dropFile();
      timer_.cancel();
      return replied();
    }
    if (turn > 0) {
      written_ += turn;
      lastMove_ = std::chrono::steady_clock::now();
      readerTook(true);
    }
    socket.async_wait(tcp::socket::wait_write, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->close();
      self->sendFile();
    });
  }

  // Drops a file reply whose peer has taken none of it for kReplySeconds;
  // watches until the file is sent (the timer is cancelled then).
  void watchFile() {
    timer_.expires_at(lastMove_ + kReplySeconds);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || !self->file_) return;
      if (std::chrono::steady_clock::now() >= self->lastMove_ + kReplySeconds) return self->close();
      self->watchFile();
    });
  }

  // The reply has gone out: the next request, or the end.
  void replied() {
    replying_ = false;
    if (cut_) return close();
    if (replyKeepAlive_) return readRequest();
    closeGracefully();
  }

  // Its reply is out: the place may be taken at once, and is given up after
  // a moment at most. Listed before the peer can see the end.
  void closeGracefully() {
    {
      std::lock_guard lock(server_.closing);
      const auto now = server_.clock();
      listLocked(HttpServer::Impl::Closing, now);
      server_.setDeadline(HttpServer::Impl::Linger, *this, now + kLingerSeconds);
    }
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_never();
    drained_ = 0;
    if (!discard_) discard_ = std::make_unique<char[]>(kDiscardBytes);
    account();
    drain();
  }

  void drain() {
    stream_.async_read_some(asio::buffer(discard_.get(), kDiscardBytes),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > kLingerBytes) return self->close();
                              self->drain();
                            });
  }

  void tellBusyAtOnce() {
    static const std::string busy = [] {
      auto reply = Reply::failure(kBusy, 503);
      http::response<http::string_body> message{http::status::service_unavailable, 11};
      message.set(http::field::content_type, std::string(kJsonContentType));
      message.keep_alive(false);
      message.body() = std::move(reply.body);
      message.prepare_payload();
      std::ostringstream text;
      text << message;
      return std::move(text).str();
    }();
    beast::error_code ignored;
    auto& socket = stream_.socket();
    socket.non_blocking(true, ignored);
    if (!ignored) socket.write_some(asio::buffer(busy), ignored);
  }

  void close() {
    beast::error_code ignored;
    replying_ = false;
    timer_.cancel();
    stream_.socket().close(ignored);
    dropFile();
    // Its file is closed: the place it gives up is the newcomer's now.
    if (heir_) server_.handOver(*this, std::move(heir_), claim_);
  }

  // Where its entry belongs now, and from when its place may be taken. Only
  // a served connection has an entry; one taken by a newcomer keeps it in
  // Held until it has decided (keepPlace, or its place handed over).
  void list(HttpServer::Impl::List to, std::chrono::steady_clock::time_point from) {
    std::lock_guard lock(server_.closing);
    listLocked(to, from);
  }
  void listLocked(HttpServer::Impl::List to, std::chrono::steady_clock::time_point from) {
    want_ = {to, from};
    if (seat_ == Seat::Served && !taken_) server_.move(*this, to, from);
  }

  // It keeps its place after being taken (a request came): its entry goes
  // where it belongs. Under server_.closing.
  void keepPlace() {
    taken_ = false;
    listLocked(want_.first, want_.second);
  }

  // Tells the server's load what this connection's buffers hold now.
  void account() {
    const std::size_t now = buffer_.capacity() + head_.capacity() + body_.capacity() + (discard_ ? kDiscardBytes : 0);
    if (now < held_) {
      server_.held -= held_ - now;
    } else if (now > held_) {
      const std::size_t total = server_.held += now - held_;
      for (std::size_t most = server_.mostHeld; total > most && !server_.mostHeld.compare_exchange_weak(most, total);) {
      }
    }
    held_ = now;
  }

  // What the request's reads go through. While the connection gives way a
  // read takes only bytes that have arrived already; with none it ends at
  // once (operation_aborted), whatever step of the request's read asks.
  struct Reads {
    Connection& connection;
    using executor_type = beast::tcp_stream::executor_type;
    executor_type get_executor() { return connection.stream_.get_executor(); }
    template <class Buffers, class Handler>
    void async_read_some(const Buffers& buffers, Handler&& handler) {
      beast::error_code ec;
      if (connection.heir_ && (connection.stream_.socket().available(ec) == 0 || ec)) {
        asio::post(beast::bind_handler(std::forward<Handler>(handler), asio::error::operation_aborted, std::size_t{0}));
        return;
      }
      connection.stream_.async_read_some(buffers, std::forward<Handler>(handler));
    }
  };

  friend struct HttpServer::Impl;
  beast::tcp_stream stream_;
  Reads reads_{*this};
  HttpServer::Impl& server_;
  const std::string peer_;
  beast::flat_buffer buffer_{kMaxRequestHead + kMaxRequestBody + 4096};
  std::optional<http::request_parser<http::string_body>> parser_;
  asio::steady_timer timer_{stream_.get_executor()};
  bool headOnly_ = false;
  bool keepAlive_ = false;
  std::string range_, ifRange_;
  // The reply under way.
  std::string head_, body_;
  std::shared_ptr<const ReplyFile> file_;
  std::uint64_t fileOffset_ = 0, fileLeft_ = 0;
  std::chrono::steady_clock::time_point lastMove_;
  // A reply is going out; the bytes of it written to the socket, and how
  // many of them its reader had taken when last looked at. On the server's
  // clock: when it was last looked at, and until when what the reader has
  // taken keeps the place (readerTook).
  bool replying_ = false;
  std::uint64_t written_ = 0, takenSeen_ = 0;
  std::chrono::steady_clock::time_point lookedAt_, keptUntil_;
  // A file reply waiting for its file's place (fileSeated), and whether the
  // file has one.
  std::optional<Reply> pending_;
  bool fileHeld_ = false;
  bool cut_ = false;
  bool replyKeepAlive_ = false;
  // Only while lingering after a refusal.
  std::unique_ptr<char[]> discard_;
  std::size_t drained_ = 0;
  std::size_t held_ = 0;
  // On the strand: a read of a request outstanding; the newcomer this
  // connection is giving way to.
  bool reading_ = false;
  std::shared_ptr<Connection> heir_;
  HttpServer::Impl::Claim claim_ = HttpServer::Impl::Claim::Place;
  // Under server_.closing: its waiting request was given up with its place.
  bool givenUp_ = false;
  // Under server_.closing: its seat; its address, its entry and the list it
  // is in (while served); where the entry belongs (while taken, it stays in
  // Held); taken by a newcomer that it has not yet answered; requests that
  // have come on it.
  Seat seat_ = Seat::None;
  HttpServer::Impl::Address* address_ = nullptr;
  HttpServer::Impl::Entry at_{};
  HttpServer::Impl::List in_ = HttpServer::Impl::Held;
  std::pair<HttpServer::Impl::List, std::chrono::steady_clock::time_point> want_{HttpServer::Impl::Held, {}};
  bool taken_ = false;
  std::uint64_t requests_ = 0;
  // Under server_.closing: its request is waiting for a worker, in a lane;
  // its reply holds a file counted in the bound.
  bool waiting_ = false;
  HttpServer::Impl::Lane lane_ = HttpServer::Impl::Quick;
  bool holdsFile_ = false;
};

}  // namespace

void HttpServer::Impl::accept() {
  // A descriptor let go from now on may be the one the next accept needs.
  descriptorFreed = false;
  acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
        ec == boost::system::errc::too_many_files_open_in_system) {
      ++acceptsFailed;
      // The reserve lets the newcomer in, to be answered; without it the
      // queue waits rather than the accept failing again at once.
      if (reserve >= 0) {
        ::close(reserve);
        reserve = -1;
        return accept();
      }
      return pauseAccepting(clock());
    }
    if (reserve < 0) reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (!ec) {
      // Small replies would otherwise wait for the client's delayed acknowledgement.
      socket.set_option(tcp::no_delay(true), ec);
      beast::error_code unknown;
      const auto from = socket.remote_endpoint(unknown);
      std::string peer = unknown ? std::string() : from.address().to_string();
      admit(std::make_shared<Connection>(std::move(socket), std::move(peer), *this));
    }
    accept();
  });
}

void HttpServer::Impl::pauseAccepting(std::chrono::steady_clock::time_point since) {
  acceptPause.expires_after(kAcceptLook);
  acceptPause.async_wait([this, since](beast::error_code ec) {
    if (ec) return;
    if (descriptorFreed || clock() >= since + kAcceptPause) return accept();
    pauseAccepting(since);
  });
}

void HttpServer::Impl::admit(std::shared_ptr<Connection> newcomer) {
  // Seats are counted under one lock, so the bounds are never passed: a
  // newcomer given a place is counted only once that place is free.
  std::shared_ptr<Connection> victim;
  std::uint64_t requests = 0;
  Seat seat = Seat::None;
  {
    std::lock_guard lock(closing);
    if (open + files < maxConnections) {
      seat = Seat::Served;
    } else if (!(victim = placeFor(requests)) && refusing < kMostRefusing) {
      seat = Seat::Refused;
    }
    if (seat != Seat::None) seatIn(*newcomer, seat);
  }
  if (victim) return victim->giveWay(std::move(newcomer), requests, Claim::Place);
  if (seat != Seat::None) return newcomer->start(seat == Seat::Refused);
  newcomer->refuseAtOnce();
}

void HttpServer::Impl::admitFile(std::shared_ptr<Connection> claimant) {
  std::shared_ptr<Connection> victim;
  std::uint64_t requests = 0;
  bool held;
  {
    std::lock_guard lock(closing);
    held = holdFile(*claimant);
    if (!held) victim = placeFor(requests);
  }
  if (victim) return victim->giveWay(std::move(claimant), requests, Claim::File);
  claimant->fileSeated(held);
}

void HttpServer::Impl::claimAgain(std::shared_ptr<Connection> claimant, Claim claim) {
  if (claim == Claim::File) return admitFile(std::move(claimant));
  admit(std::move(claimant));
}

std::shared_ptr<Connection> HttpServer::Impl::placeFor(std::uint64_t& requests) {
  const auto now = clock();
  for (;;) {
    // The first address of each count, from the most down, whose earliest
    // moment has come. A place within its chance is never taken.
    Address* pick = nullptr;
    for (auto level = ranks.begin(); level != ranks.end() && !pick;) {
      if (level->earliest <= now) {
        pick = level->address;
      } else {
        level = ranks.lower_bound(Rank{level->count - 1, Moment::min(), nullptr});
      }
    }
    if (!pick) return {};
    // Its earliest place: the first of each list is its earliest there.
    std::optional<Entry> first;
    for (std::size_t l = Awaiting; l < kLists; ++l) {
      auto& places = pick->lists[l];
      if (!places.empty() && (!first || places.front().from < (*first)->from)) first = places.begin();
    }
    if (auto connection = (*first)->connection.lock()) {
      // A request not yet started is given up with the place.
      if (connection->waiting_) {
        dequeue(*connection);
        connection->givenUp_ = true;
      }
      requests = connection->requests_;
      connection->taken_ = true;
      move(*connection, Held, {});
      return connection;
    }
    // Its last holder has let go: it is being destroyed (its destructor waits
    // for the lock), no place. Its entry waits in Held for the destructor.
    move(*(*first)->raw, Held, {});
  }
}

void HttpServer::Impl::handOver(Connection& from, std::shared_ptr<Connection> heir, Claim claim) {
  {
    std::lock_guard lock(closing);
    seatOut(from);
    if (claim == Claim::Place) {
      seatIn(*heir, Seat::Served);
    } else {
      ++files;
      heir->holdsFile_ = true;
    }
  }
  if (claim == Claim::Place) return heir->start(false);
  heir->fileSeated(true);
}

void HttpServer::Impl::seatIn(Connection& connection, Seat seat) {
  connection.seat_ = seat;
  if (seat == Seat::Served) {
    ++open;
    // An element of the map stays where it is while the map grows.
    auto& address = byAddress[connection.peer_];
    ++address.count;
    auto& held = address.lists[Held];
    connection.address_ = &address;
    connection.at_ = held.insert(held.end(), {connection.weak_from_this(), &connection, {}});
    connection.in_ = Held;
    rank(address);
  } else {
    ++refusing;
  }
  mostSinceTrim = std::max(mostSinceTrim, open + refusing);
}

void HttpServer::Impl::seatOut(Connection& connection) {
  releaseFile(connection);
  if (connection.seat_ == Seat::Served) {
    --open;
    auto& address = *connection.address_;
    address.lists[connection.in_].erase(connection.at_);
    if (connection.in_ == Awaiting) --idle;
    connection.address_ = nullptr;
    --address.count;
    rank(address);
    if (address.count == 0) byAddress.erase(connection.peer_);
  } else if (connection.seat_ == Seat::Refused) {
    --refusing;
  }
  connection.seat_ = Seat::None;
}

bool HttpServer::Impl::holdFile(Connection& connection) {
  if (connection.holdsFile_) return true;
  if (open + files >= maxConnections) return false;
  ++files;
  connection.holdsFile_ = true;
  return true;
}

void HttpServer::Impl::releaseFile(Connection& connection) {
  if (!connection.holdsFile_) return;
  --files;
  connection.holdsFile_ = false;
}

bool HttpServer::Impl::enqueue(Connection& connection, RawRequest request) {
  // A connection taken by a newcomer as its request came keeps it: not a
  // place to take again while it waits.
  const bool takeable = !connection.taken_ && !connection.heir_;
  if (connection.seat_ != Seat::Served) return false;
  auto& address = *connection.address_;
  if (address.waiting >= kMostWaitingPerAddress) {
    connection.listLocked(Held, {});
    return false;
  }
  // A path's lane is what its requests have cost of late; a path not yet
  // seen is quick until it has shown otherwise.
  const std::string_view target = request.target;
  const auto cost = costs.find(std::string(target.substr(0, target.find('?'))));
  const Lane lane = cost != costs.end() && cost->second >= kQuickCost ? Slow : Quick;
  address.jobs[lane].push_back({connection.shared_from_this(), std::move(request), lane});
  if (!address.turn[lane]) address.turn[lane] = turns[lane].insert(turns[lane].end(), &address);
  ++address.waiting;
  connection.waiting_ = true;
  connection.lane_ = lane;
  ++waiting;
  const auto now = clock();
  setDeadline(Start, connection, now + kStartWithin);
  connection.listLocked(takeable ? Waiting : Held, now + kWaitChance);
  return true;
}

void HttpServer::Impl::dequeue(Connection& connection) {
  auto& address = *connection.address_;
  const Lane lane = connection.lane_;
  auto& jobs = address.jobs[lane];
  auto job = std::find_if(jobs.begin(), jobs.end(), [&](const Job& j) { return j.connection.get() == &connection; });
  if (job != jobs.end()) {
    jobs.erase(job);
    --address.waiting;
  }
  if (jobs.empty() && address.turn[lane]) {
    turns[lane].erase(*address.turn[lane]);
    address.turn[lane].reset();
  }
  connection.waiting_ = false;
  --waiting;
  connection.listLocked(Held, {});
}

std::optional<HttpServer::Impl::Job> HttpServer::Impl::nextJob() {
  // Slow requests leave one worker to quick ones (but where there is only one).
  auto may = [&](Lane lane) {
    return !turns[lane].empty() && (lane == Quick || slowRunning + 1 < std::max<std::size_t>(2, workerCount));
  };
  const Lane other = lastLane == Quick ? Slow : Quick;
  Lane lane;
  if (may(other)) {
    lane = other;
  } else if (may(lastLane)) {
    lane = lastLane;
  } else {
    return std::nullopt;
  }
  lastLane = lane;
  Address& address = *turns[lane].front();
  Job job = std::move(address.jobs[lane].front());
  address.jobs[lane].pop_front();
  --address.waiting;
  turns[lane].pop_front();
  address.turn[lane].reset();
  if (!address.jobs[lane].empty()) address.turn[lane] = turns[lane].insert(turns[lane].end(), &address);
  if (lane == Slow) ++slowRunning;
  job.connection->waiting_ = false;
  --waiting;
  job.connection->listLocked(Held, {});
  return job;
}

namespace {
std::chrono::nanoseconds threadCpu() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}
}  // namespace

void HttpServer::Impl::work() {
  // Each request posts one turn of a worker; a worker goes on while there
  // is a request it may start, so that one left waiting by the lanes' rule
  // is started as soon as it may be.
  for (;;) {
    std::optional<Job> job;
    {
      std::lock_guard lock(closing);
      if (!stopping) job = nextJob();
    }
    if (!job) return;
    const auto before = threadCpu();
    Reply reply = serve(job->request);
    const auto cost = threadCpu() - before;
    {
      std::lock_guard lock(closing);
      if (job->lane == Slow) --slowRunning;
      // An unknown path is no route to learn (and there is no end of them).
      if (reply.status != 404) {
        const std::string_view target = job->request.target;
        std::string path(target.substr(0, target.find('?')));
        // From nothing: a path is quick until it has been slow a few times
        // over (a first request that finds the caches cold does not make
        // it slow, and the requests of a slow path are rarely started).
        auto known = costs.find(path);
        if (known == costs.end() && costs.size() < kMostCostPaths)
          known = costs.emplace(std::move(path), std::chrono::nanoseconds(0)).first;
        if (known != costs.end()) known->second += (cost - known->second) / 8;
      }
    }
    auto& connection = job->connection;
    asio::post(connection->executor(),
               [connection, reply = std::move(reply)]() mutable { connection->answer(std::move(reply)); });
  }
}

void HttpServer::Impl::setDeadline(Wait wait, Connection& connection, Moment at) {
  deadlines[wait].push_back({at, connection.weak_from_this(), connection.requests_});
  watchDeadlines();
}

void HttpServer::Impl::watchDeadlines() {
  if (checkingDeadlines) return;
  checkingDeadlines = true;
  deadlineCheck.expires_after(kDeadlineCheck);
  deadlineCheck.async_wait([this](beast::error_code ec) {
    if (!ec) checkDeadlines();
  });
}

void HttpServer::Impl::checkDeadlines() {
  // Connections looked at are let go after the lock: the last of them to go
  // would take it.
  std::vector<std::shared_ptr<Connection>> seen, late, lingered;
  {
    std::lock_guard lock(closing);
    checkingDeadlines = false;
    const auto now = clock();
    for (auto& due : deadlines) {
      while (!due.empty() && due.front().at <= now) {
        if (auto connection = due.front().connection.lock()) {
          if (&due == &deadlines[Linger]) {
            lingered.push_back(std::move(connection));
          } else if (connection->waiting_ && connection->requests_ == due.front().request) {
            dequeue(*connection);
            late.push_back(std::move(connection));
          } else {
            seen.push_back(std::move(connection));
          }
        }
        due.pop_front();
      }
    }
    if (!deadlines[Start].empty() || !deadlines[Linger].empty()) watchDeadlines();
  }
  for (auto& connection : late) connection->tooLate();
  for (auto& connection : lingered) connection->lingered();
}

void HttpServer::Impl::move(Connection& connection, List to, Moment from) {
  auto& lists = connection.address_->lists;
  const List was = connection.in_;
  connection.at_->from = from;
  lists[to].splice(lists[to].end(), lists[was], connection.at_);
  connection.in_ = to;
  if (was == Awaiting && to != Awaiting) --idle;
  if (was != Awaiting && to == Awaiting) ++idle;
  rank(*connection.address_);
}

void HttpServer::Impl::rank(Address& address) {
  std::optional<Moment> earliest;
  for (std::size_t l = Awaiting; l < kLists; ++l) {
    const auto& places = address.lists[l];
    if (!places.empty() && (!earliest || places.front().from < *earliest)) earliest = places.front().from;
  }
  if (address.ranked && earliest && (*address.ranked)->count == address.count &&
      (*address.ranked)->earliest == *earliest)
    return;
  std::set<Rank>::node_type node;
  if (address.ranked) node = ranks.extract(*address.ranked);
  address.ranked.reset();
  if (!earliest || address.count == 0) return;
  // The node is used again: no allocation as a connection moves.
  if (node.empty()) {
    address.ranked = ranks.insert({address.count, *earliest, &address}).first;
  } else {
    node.value() = {address.count, *earliest, &address};
    address.ranked = ranks.insert(std::move(node)).position;
  }
}

std::unique_ptr<HttpServer> HttpServer::listen(int port, Serve serve, double requestSeconds, std::size_t maxConnections,
                                               Clock clock, std::size_t workers) {
  // Every connection is a file: a bound the process cannot open would end in
  // failing accepts rather than a refusal.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    const auto room = static_cast<std::size_t>(files.rlim_cur);
    maxConnections =
        std::min(maxConnections, room > kSpareFiles + kMostRefusing ? room - kSpareFiles - kMostRefusing : 1);
  }
  auto impl = std::make_unique<Impl>(std::move(serve), requestSeconds, std::max<std::size_t>(1, maxConnections),
                                     std::move(clock), workers);
  impl->reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  try {
    const tcp::endpoint at(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
    impl->acceptor.open(at.protocol());
    impl->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl->acceptor.bind(at);
    // A burst of connections waits in the queue rather than being dropped.
    impl->acceptor.listen(asio::socket_base::max_listen_connections);
    impl->port = impl->acceptor.local_endpoint().port();
  } catch (const boost::system::system_error&) {
    return nullptr;
  }
  impl->accept();
  for (int i = 0; i < 2; ++i) impl->ioThreads.emplace_back([io = &impl->io] { io->run(); });
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() {
  impl_->io.stop();
  for (auto& t : impl_->ioThreads) t.join();
  // A handler still running finishes; its reply has nowhere to go.
  {
    std::lock_guard lock(impl_->closing);
    impl_->stopping = true;
  }
  impl_->workers.stop();
  impl_->workers.join();
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
  // Requests never started, in every lane: their connections go once the
  // lock is let go, while io's services are still there for their sockets.
  std::vector<Impl::Job> unstarted;
  {
    std::lock_guard lock(impl_->closing);
    for (auto& [peer, address] : impl_->byAddress)
      for (auto& jobs : address.jobs) std::move(jobs.begin(), jobs.end(), std::back_inserter(unstarted));
  }
  unstarted.clear();
  if (impl_->reserve >= 0) ::close(impl_->reserve);
}

int HttpServer::port() const { return impl_->port; }

std::size_t HttpServer::maxConnections() const { return impl_->maxConnections; }

HttpServer::Load HttpServer::load() const {
  return {impl_->open,     impl_->refusing, impl_->idle,    impl_->held,
          impl_->mostHeld, impl_->files,    impl_->waiting, impl_->acceptsFailed};
}

bool HttpServer::waitUntilNoConnections(double seconds) const {
  std::unique_lock lock(impl_->closing);
  return impl_->closed.wait_for(lock, std::chrono::duration<double>(seconds),
                                [this] { return impl_->open == 0 && impl_->refusing == 0; });
}

}  // namespace citysim
