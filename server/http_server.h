#pragma once
// The stand-in server's HTTP/1.1 layer on loopback: it reads requests, hands
// each to CitySim::serve() on a worker and writes the reply.
//
// Reading is asynchronous, so a slow or silent peer costs a connection and
// its buffer, never a worker: handlers run on a pool of their own. What a
// request may hold is capped before it is read whole (its line, each header,
// their count, its body), and a request must arrive within the configured
// time. A request refused for its size is answered and its connection closed,
// so that the unread rest is never read as a next request. Only a file reply
// (Reply::byteRanges) answers Range and If-Range; every other reply goes out
// whole.
//
// What the connections hold is bounded too: a file reply goes out from disk
// as the peer takes it, never copied into memory; an idle connection keeps no
// buffer; and at most maxConnections descriptors are held by connections at
// once, a connection's socket and its reply's open file each counting (fewer
// when the process may not open that many files). A reply's file is a place
// like a connection: past the bound it takes the place of a connection that
// has had its chance, as a newcomer does, and only with none is it answered
// 503. A newcomer the process has no descriptor left for is still accepted,
// on one kept in reserve, and answered; with none in reserve, accepting waits
// until a connection has let one go, or a moment.
//
// Requests read whole wait for a worker in turn by address: the oldest
// waiting request of each address in turn, at most 32 of an address at once
// (one more is answered 503 at once). Quick requests (their path's recent
// cost on a worker is small) and slow ones take their turns apart, in turn,
// and slow ones never hold every worker: a login never waits behind a search
// from every address. One not started within kStartWithin is answered 503:
// the server cannot do it soon.
//
// At the bound a newcomer takes the place of a connection that has had its
// chance, and never one within it. Each place may be taken from a moment
// on: one awaiting a request a grace after it began to (kRequestGrace), one
// whose reply is going out a grace after its reader has fallen behind
// (what it takes keeps the place, so that one taking kSlowestReader bytes a
// second keeps ahead; counted ahead of the moment by kReaderAhead at most),
// one whose request waits for a worker once it
// has waited a moment, one lingering at once. Of the addresses with such a
// place, the one holding the most gives the place whose moment came first.
// The place taken is closed, unless a whole request has arrived on it, or
// its reader has taken enough of its reply, by then: the place is kept, and
// the newcomer looks for another. With none, the newcomer is answered 503
// and closed (lingering while at most kMostRefusing are, at once past them).
// So one address holding connections open cannot keep the others out, a
// client that has just connected, has just been answered or is reading its
// reply keeps its place, and no newcomer is closed without an answer.
//
// Threads: listen() and the destructor belong to the owner's thread; serve
// runs on the worker threads, several at a time; load() on any thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "server/citysim.h"

namespace citysim {

// Connections served at once, unless listen() is given another bound.
inline constexpr std::size_t kMaxConnections = 2048;
// How long a connection awaiting a request (its first, or its next on a
// kept-alive connection) keeps its place from newcomers: a real client's
// delay before it sends (its request follows the handshake at once), with
// room to spare. Short enough that strangers arriving faster than the bound
// turns over within it still leave places that have had their chance.
inline constexpr std::chrono::milliseconds kRequestGrace{300};
// Newcomers past the bound being answered 503 and lingering for their
// peers to read it; past these a newcomer is answered at once and closed.
inline constexpr std::size_t kMostRefusing = 64;
// A reply keeps its place while its reader takes at least this many bytes
// a second, as a slow mobile link does; a download so cut resumes with Range.
inline constexpr std::size_t kSlowestReader = 64 * 1024;
// How far ahead of the moment what a reader has taken may keep its place:
// one that took much at once (or whose buffers swallowed it) and stopped
// gives its place soon after.
inline constexpr std::chrono::milliseconds kReaderAhead{1000};
// A request waits this long at most for a worker to start it; past it the
// server cannot do the work soon, and says so (503). Not less: one client's
// own burst (a screen's searches side by side) on a slow machine waits
// seconds behind itself, and turns by address keep others from waiting on it.
inline constexpr std::chrono::seconds kStartWithin{5};

class HttpServer {
 public:
  using Serve = std::function<Reply(const RawRequest&)>;
  // The clock that decides when a place may be taken and when a waiting
  // request has had its time (tests set their own).
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Listens on 127.0.0.1:port (0: a free port) and serves until destroyed;
  // nothing when the port cannot be bound. clock: empty, the steady clock.
  // workers: threads that run the handlers (0: as many as the machine has
  // cores, at least 8).
  static std::unique_ptr<HttpServer> listen(int port, Serve serve, double requestSeconds,
                                            std::size_t maxConnections = kMaxConnections, Clock clock = {},
                                            std::size_t workers = 0);
  // Stops listening, closes every connection and waits for the running handlers.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const;
  // The bound in force: maxConnections, or less where the process's file limit is lower.
  std::size_t maxConnections() const;

  // What the connections hold at a moment (tests and benchmarks).
  struct Load {
    std::size_t connections = 0;  // served
    std::size_t refusing = 0;     // past the bound, being answered 503
    std::size_t idle = 0;         // served and awaiting a request
    // Bytes in their buffers: requests being read, replies not yet written,
    // as of each connection's last step; and the most they held at once
    // since the server started.
    std::size_t heldBytes = 0;
    std::size_t mostHeldBytes = 0;
    std::size_t files = 0;    // replies' open files, counted in the bound with the connections
    std::size_t waiting = 0;  // requests read whole, waiting for a worker
    // Accepts that found no descriptor left, since the server started.
    std::size_t acceptsFailed = 0;
  };
  Load load() const;
  // Waits until no connection is open, served or refused, or the seconds
  // have passed; whether none is (tests and benchmarks).
  bool waitUntilNoConnections(double seconds) const;

  struct Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace citysim
