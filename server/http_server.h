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
// Threads: listen() and the destructor belong to the owner's thread; serve
// runs on the worker threads, several at a time.
#include <functional>
#include <memory>

#include "server/citysim.h"

namespace citysim {

class HttpServer {
 public:
  using Serve = std::function<Reply(const RawRequest&)>;

  // Listens on 127.0.0.1:port (0: a free port) and serves until destroyed;
  // nothing when the port cannot be bound.
  static std::unique_ptr<HttpServer> listen(int port, Serve serve, double requestSeconds);
  // Stops listening, closes every connection and waits for the running handlers.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const;

  struct Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace citysim
