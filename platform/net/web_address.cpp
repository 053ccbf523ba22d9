#include "platform/net/web_address.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace platform::net {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// One part of a parsed address, or "" when it has none.
std::string partOf(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
  std::string result(text);
  curl_free(text);
  return result;
}

}  // namespace

bool isWebPageAddress(std::string_view address) { return !webPageHost(address).empty(); }

std::string webPageHost(std::string_view address) {
  // A NUL would end the text curl reads before the text we were given.
  if (address.empty() || address.find('\0') != std::string_view::npos) return {};
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return {};
  const std::string text(address);
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return {};
  const std::string scheme = partOf(url.get(), CURLUPART_SCHEME);  // curl gives it in lower case
  if (scheme != "http" && scheme != "https") return {};
  std::string host = partOf(url.get(), CURLUPART_HOST);
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return host;
}

}  // namespace platform::net
