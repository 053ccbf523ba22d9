/*
 * Decides whether an address may leave the application and, if it may, records it and passes it to
 * a hook. accepted() reads the scheme with schemeOf. It lets an http or https address through
 * unchanged when it has a host and no blank or control byte, and it rebuilds a tel address from
 * its dialling characters; it refuses every other scheme. openURL logs a refusal by its scheme
 * alone; otherwise it appends the address to one process-wide Opener, whose list and hook
 * opened(), setHook() and reset() read and replace.
 */
#include "platform/device/open_url.h"

#include <algorithm>
#include <cctype>

#include "platform/base/log.h"

namespace platform::device {

namespace {

struct Opener {
  std::vector<std::string> opened;
  URLOpener::Hook hook;
};

Opener& opener() {
  // Built on first use and shared by every caller, so what was opened and the hook persist until
  // reset().
  static Opener o;
  return o;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The scheme before the first ":", when it is one (a letter, then letters, digits, "+", "-", ".").
std::optional<std::string> schemeOf(std::string_view url) {
  size_t colon = url.find(':');
  // A leading colon means an empty scheme, which is refused; this also keeps scheme.front() below
  // from reading an empty view.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  return lower(scheme);
}

bool hasSpaceOrControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
}

void refuse(const std::optional<std::string>& scheme) {
  // Schemes longer than 16 characters are logged as unknown, so a long run of text before a colon
  // never reaches the log.
  if (scheme && scheme->size() <= 16)
    platform::base::logWarning("openURL: refused an address with the scheme \"{}\"", *scheme);
  else
    platform::base::logWarning("openURL: refused an address without a known scheme");
}

}  // namespace

std::optional<std::string> URLOpener::accepted(std::string_view url) {
  auto scheme = schemeOf(url);
  if (!scheme) return std::nullopt;
  // The part after the colon; schemeOf returned the scheme with its exact length, so the offset
  // lands just past the colon.
  std::string_view rest = url.substr(scheme->size() + 1);
  if (*scheme == "http" || *scheme == "https") {
    if (rest.substr(0, 2) != "//" || hasSpaceOrControl(url)) return std::nullopt;
    std::string_view host = rest.substr(2);
    host = host.substr(0, host.find_first_of("/?#"));
    if (host.empty()) return std::nullopt;
    return std::string(url);
  }
  if (*scheme == "tel") {
    if (rest.substr(0, 2) == "//") rest.remove_prefix(2);
    std::string number;
    for (char c : rest)
      if (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '*' || c == '#' || c == '-') number += c;
    if (std::none_of(number.begin(), number.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return std::nullopt;
    return "tel:" + number;
  }
  return std::nullopt;
}

bool canOpenURL(std::string_view url) { return URLOpener::accepted(url).has_value(); }

bool openURL(std::string_view url) {
  auto address = URLOpener::accepted(url);
  if (!address) {
    refuse(schemeOf(url));
    return false;
  }
  auto& o = opener();
  o.opened.push_back(*address);
  if (o.hook) {
    // The hook is called through a copy, so it may call setHook() or reset() without destroying
    // the function that is running.
    auto hook = o.hook;
    hook(*address);
  }
  return true;
}

const std::vector<std::string>& URLOpener::opened() { return opener().opened; }

void URLOpener::setHook(Hook hook) { opener().hook = std::move(hook); }

void URLOpener::reset() {
  opener().opened.clear();
  opener().hook = nullptr;
}

}  // namespace platform::device
