/*
 * Sends a multipart form POST through libcurl on a detached thread and hands the result to the
 * main loop. perform builds the form (each text field, then the one file part), the headers and
 * the options, and runs the transfer to its end. It frees every curl object before it turns the
 * curl code, status and collected body into a Response. collect is the write callback that gathers
 * the body into a Received, and its bound check can make curl stop reading.
 */
#include "platform/net/multipart_upload.h"

#include <curl/curl.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/base/record.h"
#include "platform/base/run_loop.h"

namespace platform::net {

namespace {

// The reply as it arrives, up to the bound of every JSON reply.
struct Received {
  std::string body;
  bool tooLarge = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  // A chunk that would take the body past the bound is not kept. Returning fewer bytes than given
  // makes curl abort the transfer, and tooLarge lets perform report that instead of a write
  // failure.
  if (received->body.size() + size * count > kMaxJsonReplyBytes) {
    received->tooLarge = true;
    return 0;
  }
  received->body.append(data, size * count);
  return size * count;
}

Response perform(const MultipartRequest& rq) {
  Response r;
  Received received;
  const std::string& body = received.body;
  CURL* e = curl_easy_init();
  curl_mime* mime = curl_mime_init(e);
  for (const auto& [name, value] : rq.fields) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, name.c_str());
    curl_mime_data(part, value.data(), value.size());
  }
  curl_mimepart* file = curl_mime_addpart(mime);
  curl_mime_name(file, rq.file.name.c_str());
  curl_mime_filename(file, rq.file.fileName.c_str());
  curl_mime_type(file, rq.file.contentType.c_str());
  curl_mime_data(file, rq.file.data.data(), rq.file.data.size());
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : rq.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
  // An empty Expect header stops curl from asking for 100-continue before it sends the body.
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(e, CURLOPT_URL, rq.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_MIMEPOST, mime);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  // The time-out covers the whole transfer and is at least 1 ms, since 0 would mean none to curl:
  // 0.0004 s gives 0 ms and becomes 1.
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(rq.timeoutSeconds * 1000)));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &received);
  CURLcode rc = curl_easy_perform(e);
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  char* type = nullptr;
  curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &type);
  r.contentType = type ? type : "";
  r.status = static_cast<int>(status);
  curl_slist_free_all(headers);
  curl_mime_free(mime);
  curl_easy_cleanup(e);

  // An aborted oversized reply also ends with a curl error, so tooLarge is tested first.
  // Connection and address failures carry no status.
  if (received.tooLarge) {
    r.error = Error::make(error_code::kDataTooLarge, "The reply is too long.", r.status);
  } else if (rc == CURLE_OPERATION_TIMEDOUT) {
    r.error = Error::make(error_code::kTimedOut, "The request timed out.", r.status);
  } else if (rc == CURLE_COULDNT_CONNECT) {
    r.error = Error::make(error_code::kCannotConnect, "Could not connect to the server.");
  } else if (rc == CURLE_URL_MALFORMAT || rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_COULDNT_RESOLVE_HOST) {
    r.error = Error::make(error_code::kBadURL, "Bad URL.");
  } else if (rc != CURLE_OK) {
    r.error = Error::make(error_code::kConnectionLost, curl_easy_strerror(rc), r.status);
  } else if (status < 200 || status > 299) {
    r.error = Error::make(error_code::kBadServerResponse, "status " + std::to_string(status), r.status);
  } else if (body.find_first_not_of(" \t\r\n") != std::string::npos) {
    auto parsed = base::parseRecord(body);
    if (parsed.is_discarded()) {
      r.error = Error::make(error_code::kCannotParse, "The reply is not valid JSON, or nests too deeply.", r.status);
    } else {
      r.hasBody = true;
      r.parsed = std::make_shared<const base::Record>(std::move(parsed));
    }
  }
  return r;
}

}  // namespace

void postMultipart(MultipartRequest request, Completion done) {
  static std::once_flag once;
  // Global init runs once per process, before the first transfer. Each request gets a detached
  // thread, so the completion posted to the main loop is the only way back. A null completion is
  // skipped.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::thread([rq = std::move(request), done = std::move(done)]() mutable {
    Response r = perform(rq);
    base::RunLoop::main().post([done = std::move(done), r = std::move(r)] {
      if (done) done(r);
    });
  }).detach();
}

}  // namespace platform::net
