#pragma once
// The bare-libcurl baseline of the request benchmarks: one easy handle,
// reused (so the connection is kept alive as the client's is), making the
// same form POST with the options HttpClient sets on its own transfers: the
// client's default headers, the form content type, no 100-continue, the same
// accepted encodings (the server compresses a reply only when asked), the
// cookie engine, redirects and the client's time-out. What a benchmark
// measures beside it is then the client's own cost, not a different transfer.
#include <curl/curl.h>

#include <string>
#include <string_view>

#include "platform/net/http_client.h"
#include "platform/net/params.h"

namespace hesha::bench {

class BareCurlPost {
 public:
  BareCurlPost(const platform::net::HttpClient& client, std::string_view path, const platform::net::Params& params)
      : url_(client.urlFor(path)), body_(platform::net::formEncode(params)), easy_(curl_easy_init()) {
    for (const char* name : {"Accept", "Accept-Language", "User-Agent", "Connection"}) {
      std::string value = client.defaultHeader(name);
      if (!value.empty()) headers_ = curl_slist_append(headers_, (std::string(name) + ": " + value).c_str());
    }
    headers_ = curl_slist_append(headers_, "Content-Type: application/x-www-form-urlencoded; charset=utf-8");
    headers_ = curl_slist_append(headers_, "Expect:");
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(client.timeout() * 1000));
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body_.size()));
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.data());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &BareCurlPost::collect);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &received_);
  }
  ~BareCurlPost() {
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
  }
  BareCurlPost(const BareCurlPost&) = delete;
  BareCurlPost& operator=(const BareCurlPost&) = delete;

  // One round trip; true when it got a 2xx reply.
  bool perform() {
    received_.clear();
    if (curl_easy_perform(easy_) != CURLE_OK) return false;
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status <= 299;
  }
  const std::string& received() const { return received_; }

 private:
  static size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
  }

  std::string url_;
  std::string body_;
  std::string received_;
  CURL* easy_;
  curl_slist* headers_ = nullptr;
};

}  // namespace hesha::bench
