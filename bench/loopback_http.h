#pragma once
// A benchmark's HTTP server on 127.0.0.1 that is never the figure's wait:
// a thread for every connection the program may hold open (the server keeps
// a thread on each idle kept-alive connection for five seconds, and with its
// default eight, a few avatars' connections would hold a page's requests that
// long), and room in the listening queue for every connection made at once
// (the library listens with a queue of five, and a connection dropped so is
// made again only a second later).
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

namespace hesha::bench {

// Starts `server` listening on `thread`; answers its port.
inline int startLoopbackServer(httplib::Server& server, std::thread& thread) {
  constexpr int kConnections = 64;
  server.new_task_queue = [] { return new httplib::ThreadPool(kConnections); };
  const int port = server.bind_to_any_port("127.0.0.1");
  // Listening again on the bound socket only sets its queue's length.
  for (int fd = 0; fd < 1024; ++fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    sockaddr_in address{};
    socklen_t addressSize = sizeof address;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressSize) == 0 && address.sin_family == AF_INET &&
        ntohs(address.sin_port) == port)
      ::listen(fd, kConnections);
  }
  thread = std::thread([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();
  return port;
}

}  // namespace hesha::bench
