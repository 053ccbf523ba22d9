/*
 * Checks that Params turns a JSON object's members into text pairs sorted by key, with true as
 * "1", null as empty text and an array as compact JSON, and that anything other than an object
 * gives no pairs; then checks percent and form encoding.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/net/params.h"

using platform::net::Params;

TEST(Params, RecordMembersBecomeTextPairs) {
  auto record = nlohmann::json{{"s", "text"}, {"n", 12}, {"f", 1.5}, {"b", true}, {"z", nullptr}, {"l", {1, 2}}};
  Params p(record);
  std::vector<Params::Pair> expected = {{"b", "1"}, {"f", "1.5"}, {"l", "[1,2]"}, {"n", "12"}, {"s", "text"}, {"z", ""}};
  EXPECT_EQ(p.pairs(), expected);
  EXPECT_TRUE(Params(nlohmann::json::array({1, 2})).empty());
}

TEST(Params, FormEncodingEscapesAllButUnreservedCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"AZaz09-._~", "AZaz09-._~"}, {"a b", "a%20b"},       {"a+b", "a%2Bb"},  {"a&b=c", "a%26b%3Dc"},
      {"禾", "%E7%A6%BE"},          {"/?#%", "%2F%3F%23%25"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::net::percentEncode(c.in), c.out) << c.in;
  // Each key and each value is encoded on its own, and a pair with an empty value keeps its "=".
  EXPECT_EQ(platform::net::formEncode({{"k 1", "v&"}, {"k2", ""}}), "k%201=v%26&k2=");
}
