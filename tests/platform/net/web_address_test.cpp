// The one rule for addresses that may leave the app.
#include "platform/net/web_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An upper-case scheme and a numeric host with a port still pass. A scheme with no host fails, as
// do any scheme but http and https, a missing scheme, a space in the host and a NUL byte.
TEST(WebAddress, OnlyHttpAndHttpsWithAHostLeaveTheApp) {
  struct Case {
    std::string address;
    bool allowed;
  };
  // The last case is built with a length of 35 so that the NUL and the text after it stay in the
  // string; built from the literal alone, the string would end at the NUL.
  const Case cases[] = {
      {"http://hesha-city.cn/news/1.html", true},
      {"https://www.hesha-city.cn/survey?id=3#top", true},
      {"HTTPS://HESHA-CITY.CN/", true},
      {"http://127.0.0.1:8080/a", true},
      {"http://", false},  // no host
      {"https://", false},
      {"http:", false},
      {"tel://110", false},
      {"tel:0571-88888888", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://hesha-city.cn/a", false},
      {"weixin://dl/chat", false},
      {"hesha-city.cn/news", false},  // no scheme
      {"", false},
      {"http://exa mple.cn/", false},
      {std::string("http://hesha-city.cn\0.evil.example/", 35), false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::net::isWebPageAddress(c.address), c.allowed) << c.address;
}

TEST(WebAddress, AWebPagesHostIsLowerCasedWithoutPortOrUser) {
  const std::pair<std::string, std::string> cases[] = {
      {"HTTP://Hesha-City.CN:8080/a?b#c", "hesha-city.cn"},
      {"https://user@127.0.0.1:8787/x", "127.0.0.1"},
      {"tel://127.0.0.1", ""},
      {"//127.0.0.1/index_all.html", ""},
  };
  // A non-web scheme or a scheme-relative address yields an empty host.
  for (const auto& [address, host] : cases) EXPECT_EQ(platform::net::webPageHost(address), host) << address;
}

}  // namespace
