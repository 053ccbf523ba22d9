#include "server/sessions.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <utility>

namespace citysim {

namespace {

bool isSessionId(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string cookie(std::string_view value, std::int64_t maxAge) {
  return std::string(Sessions::kCookieName) + "=" + std::string(value) + "; Path=/; Max-Age=" +
         std::to_string(maxAge) + "; HttpOnly";
}

}  // namespace

std::string newSessionId() {
  std::array<unsigned char, 16> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random source for session ids");
    }
    filled += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 0xf]);
  }
  return id;
}

Sessions::Sessions(Store& store, WallSeconds now) : store_(store), now_(std::move(now)) {}

std::string Sessions::setSessionFor(std::int64_t userId, Reply& reply) {
  std::string id = newSessionId();
  auto guard = store_.lock();
  store_.prepare("INSERT INTO sessions (id, user_id, expires) VALUES (?1, ?2, ?3)")
      .bind(1, id)
      .bind(2, userId)
      .bind(3, now_() + kLifetimeSeconds)
      .run();
  reply.setCookies.push_back(cookie(id, kLifetimeSeconds));
  return id;
}

std::optional<std::int64_t> Sessions::currentUser(const Request& request) {
  auto it = request.cookies.find(kCookieName);
  if (it == request.cookies.end() || !isSessionId(it->second)) return std::nullopt;
  auto guard = store_.lock();
  auto query = store_.prepare("SELECT user_id, expires FROM sessions WHERE id = ?1");
  query.bind(1, it->second);
  if (!query.step()) return std::nullopt;
  std::int64_t user = query.integer(0);
  bool live = query.integer(1) > now_();
  query.reset();
  if (live) return user;
  store_.prepare("DELETE FROM sessions WHERE id = ?1").bind(1, it->second).run();
  return std::nullopt;
}

void Sessions::end(const Request& request, Reply& reply) {
  if (auto it = request.cookies.find(kCookieName); it != request.cookies.end()) {
    auto guard = store_.lock();
    store_.prepare("DELETE FROM sessions WHERE id = ?1").bind(1, it->second).run();
  }
  reply.setCookies.push_back(cookie("", 0));
}

}  // namespace citysim
