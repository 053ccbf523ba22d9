#pragma once
// Request parameters: ordered text pairs, and how they travel on the wire.
// POST bodies and GET query strings use the same UTF-8 form encoding.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/record.h"

namespace platform::net {

class Params {
 public:
  using Pair = std::pair<std::string, std::string>;

  Params() = default;
  Params(std::initializer_list<Pair> pairs) : pairs_(pairs) {}
  Params(std::vector<Pair> pairs) : pairs_(std::move(pairs)) {}
  // The members of an object record in key order. Texts travel as they are,
  // null as "", other values as their text (booleans "1"/"0", numbers in
  // decimal, lists and records as JSON text). Anything but an object gives no pairs.
  Params(const base::Record& record);

  void add(std::string name, std::string value) { pairs_.emplace_back(std::move(name), std::move(value)); }
  const std::vector<Pair>& pairs() const { return pairs_; }
  bool empty() const { return pairs_.empty(); }
  size_t size() const { return pairs_.size(); }

 private:
  std::vector<Pair> pairs_;
};

// RFC 3986: every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~) becomes
// %XX, so a space is %20 and "&", "=", "+" inside values survive the trip.
std::string percentEncode(std::string_view text);
// "name=value&name=value" with both sides percent-encoded.
std::string formEncode(const Params& params);

}  // namespace platform::net
