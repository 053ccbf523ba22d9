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

bool isWebPageAddress(std::string_view address) {
  // A NUL would end the text curl reads before the text we were given.
  if (address.empty() || address.find('\0') != std::string_view::npos) return false;
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return false;
  const std::string text(address);
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return false;
  const std::string scheme = partOf(url.get(), CURLUPART_SCHEME);  // curl gives it in lower case
  if (scheme != "http" && scheme != "https") return false;
  return !partOf(url.get(), CURLUPART_HOST).empty();
}

}  // namespace platform::net
