/*
 * Issues and checks login sessions kept in the store's sessions table, and names them to clients
 * by a cookie. A login calls renew or setSessionFor, which insert a random id with its expiry and
 * prune the user's older sessions. Later requests go through currentUser, which checks the
 * cookie's shape, then its row and expiry, and deletes an expired row when it is seen. Each write
 * takes the store's lock first.
 */
#include "server/sessions.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "server/account_support.h"

namespace citysim {

namespace {

// Only ids shaped like newSessionId's (32 lowercase hex digits) reach the store, so a malformed or
// uppercase cookie costs no query.
bool isSessionId(std::string_view id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string cookie(std::string_view value, std::int64_t maxAge) {
  return std::string(Sessions::kCookieName) + "=" + std::string(value) + "; Path=/; Max-Age=" + std::to_string(maxAge) +
         "; HttpOnly";
}

// getrandom may fill fewer bytes than asked or be interrupted by a signal, so this loops until the
// buffer is full, retries on EINTR and throws on any other error.
void randomBytes(unsigned char* out, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    ssize_t n = getrandom(out + filled, size - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random source");
    }
    filled += static_cast<size_t>(n);
  }
}

}  // namespace

// Each byte gives two digits, high nibble first: byte 0xa7 becomes "a7".
std::string newSessionId() {
  std::array<unsigned char, 16> bytes{};
  randomBytes(bytes.data(), bytes.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 0xf]);
  }
  return id;
}

// Bytes 250 to 255 are drawn again: 247 gives '7' and 253 adds nothing. With zero or fewer digits
// the code is empty.
std::string newValidationCode(int digits) {
  std::string code;
  while (static_cast<int>(code.size()) < digits) {
    unsigned char byte = 0;
    randomBytes(&byte, 1);
    // 250 is the largest multiple of 10 within a byte: rejecting the rest keeps every digit equally likely.
    if (byte < 250) code.push_back(static_cast<char>('0' + byte % 10));
  }
  return code;
}

Sessions::Sessions(Store& store, WallSeconds now) : store_(store), now_(std::move(now)) {}

// Insert and prune run under one lock, so the new session counts among the kMostPerUser kept. With
// eleven sessions, the one with the earliest expiry goes, and on a tie the one with the lower
// rowid.
std::string Sessions::setSessionFor(std::int64_t userId, Reply& reply) {
  std::string id = newSessionId();
  auto guard = store_.lock();
  store_.prepare("INSERT INTO sessions (id, user_id, expires) VALUES (?1, ?2, ?3)")
      .bind(1, id)
      .bind(2, userId)
      .bind(3, now_() + kLifetimeSeconds)
      .run();
  // Sessions begun in the same second are told apart by the order they were made in.
  store_
      .prepare(
          "DELETE FROM sessions WHERE user_id = ?1 AND rowid NOT IN "
          "(SELECT rowid FROM sessions WHERE user_id = ?1 ORDER BY expires DESC, rowid DESC LIMIT ?2)")
      .bind(1, userId)
      .bind(2, kMostPerUser)
      .run();
  reply.setCookies.push_back(cookie(id, kLifetimeSeconds));
  return id;
}

std::string Sessions::renew(const Request& request, std::int64_t userId, Reply& reply) {
  if (auto it = request.cookies.find(kCookieName); it != request.cookies.end()) {
    auto guard = store_.lock();
    store_.prepare("DELETE FROM sessions WHERE id = ?1").bind(1, it->second).run();
  }
  return setSessionFor(userId, reply);
}

void Sessions::endAllOf(std::int64_t userId) {
  auto guard = store_.lock();
  store_.prepare("DELETE FROM sessions WHERE user_id = ?1").bind(1, userId).run();
}

std::optional<std::int64_t> Sessions::currentUser(const Request& request) {
  auto it = request.cookies.find(kCookieName);
  if (it == request.cookies.end() || !isSessionId(it->second)) return std::nullopt;
  auto guard = store_.lock();
  const std::int64_t now = now_();
  // With the session, whether this is a stranger's account used for the
  // first time after its first day: from then on it is no stranger's.
  auto query = store_.prepare(
      "SELECT s.user_id, s.expires, a.stranger = 1 AND a.created <= ?2 FROM sessions s "
      "JOIN accounts a ON a.id = s.user_id WHERE s.id = ?1");
  query.bind(1, it->second).bind(2, now - kStrangerDay);
  // No row means an unknown id. It also means an id whose account is gone.
  if (!query.step()) return std::nullopt;
  std::int64_t user = query.integer(0);
  bool live = query.integer(1) > now;
  const bool firstUse = query.integer(2) != 0;
  // The read is reset before the same connection writes, in accountUsed or the delete below.
  query.reset();
  if (live && firstUse) accountUsed(store_, user, now);
  if (live) return user;
  // An expired session is deleted here, when it is presented.
  store_.prepare("DELETE FROM sessions WHERE id = ?1").bind(1, it->second).run();
  return std::nullopt;
}

// Whatever the cookie holds is deleted, even a malformed id, and the reply clears the cookie
// either way.
void Sessions::end(const Request& request, Reply& reply) {
  if (auto it = request.cookies.find(kCookieName); it != request.cookies.end()) {
    auto guard = store_.lock();
    store_.prepare("DELETE FROM sessions WHERE id = ?1").bind(1, it->second).run();
  }
  reply.setCookies.push_back(cookie("", 0));
}

}  // namespace citysim
