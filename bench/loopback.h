#pragma once
// Bare connections to a server on 127.0.0.1 from other loopback addresses
// (127.x.y.z: the server sees each as another client), for the server
// benchmarks (and the HTTP layer's tests), the file limit they need, and
// what the kernel says of a server's sockets.
#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>

namespace hesha::bench {

// Connections are files: as many as the hard limit allows. A server takes
// its bound from the limit as it starts, so this comes first.
inline void raiseFileLimit() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
}

// A connection to 127.0.0.1:port from the loopback address `from` (host
// order); -1 when it cannot be made. waitSeconds > 0: its connect, sends and
// receives give up after as long. receiveBuffer > 0: its receive buffer in
// bytes, set before it connects.
inline int connectFrom(int port, std::uint32_t from, int waitSeconds = 0, int receiveBuffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(from);
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  if (waitSeconds > 0) {
    timeval wait{waitSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Each IPv4 TCP socket on local port `port` (a server's listening socket
// and its connections) in one of `states` (a mask of 1 << TCP_LISTEN and
// the like), as the kernel reports it (sock_diag), given to `each`; false
// when the kernel does not tell.
template <typename Each>
bool eachSocketOn(int port, std::uint32_t states, Each each) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return false;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ask.request.sdiag_family = AF_INET;
  ask.request.sdiag_protocol = IPPROTO_TCP;
  ask.request.idiag_states = states;
  bool told = false;
  if (::send(fd, &ask, sizeof ask, 0) == static_cast<ssize_t>(sizeof ask)) {
    alignas(nlmsghdr) char buffer[16384];
    for (bool done = false; !done;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      int left = static_cast<int>(n);
      for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
          told = h->nlmsg_type == NLMSG_DONE;
          done = true;
          break;
        }
        const auto& socket = *static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        if (ntohs(socket.id.idiag_sport) == port) each(socket);
      }
    }
  }
  ::close(fd);
  return told;
}

}  // namespace hesha::bench
