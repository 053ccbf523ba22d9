#pragma once
// What a request ends with: an error (code 0 when none) and, for JSON
// requests, the parsed reply. Error codes follow the phone platform's URL
// loading codes so that app code can test for a cancellation (-999).
#include <cstddef>
#include <memory>
#include <string>

#include "platform/base/record.h"

namespace platform::net {

inline constexpr const char* kNetworkErrorDomain = "HeshaURLErrorDomain";

namespace error_code {
inline constexpr int kUnknown = -1;
inline constexpr int kCancelled = -999;
inline constexpr int kBadURL = -1000;
inline constexpr int kTimedOut = -1001;
inline constexpr int kCannotFindHost = -1003;
inline constexpr int kCannotConnect = -1004;
inline constexpr int kConnectionLost = -1005;
inline constexpr int kTooManyRedirects = -1007;
inline constexpr int kNotConnected = -1009;       // offline
inline constexpr int kBadServerResponse = -1011;  // status outside 2xx, or a content type that is not JSON
inline constexpr int kCannotParse = -1016;        // the reply body is not JSON
inline constexpr int kRedirectRefused = -1022;    // https to http, or a form re-sent to another host
inline constexpr int kDataTooLarge = -1103;       // a reply or download longer than its bound
}  // namespace error_code

// The longest JSON reply a client takes in: a hundred times the longest any
// server method answers (a line with its whole route, a few tens of kilobytes).
// A longer one is a failing server, not data: it fails (kDataTooLarge) as
// soon as its length is known, without being read to the end or parsed.
inline constexpr std::size_t kMaxJsonReplyBytes = 4 * 1024 * 1024;
// The same for data requests (pictures, web pages, style sheets), held in
// memory whole as well: a picture the decoder takes (4096 pixels a side) or
// a page is a fraction of this. Files go to disk instead (FileDownload).
inline constexpr std::size_t kMaxDataReplyBytes = 8 * 1024 * 1024;

struct Error {
  int code = 0;
  std::string domain;
  std::string message;  // for logs and developers; screens show their own texts
  int status = 0;       // the HTTP status when a reply arrived, else 0

  bool ok() const { return code == 0; }
  bool cancelled() const { return code == error_code::kCancelled; }
  static Error make(int code, std::string message, int status = 0) {
    return Error{code, kNetworkErrorDomain, std::move(message), status};
  }
};

// The end of a JSON request. A reply is accepted when its status is 200-299,
// its content type is application/json, text/json or text/javascript
// (parameters such as "; charset=utf-8" allowed) and its body parses as JSON.
// An empty body with a 2xx status (and a JSON content type, or none) is a
// success with an empty object: hasBody tells it apart. Any failure carries
// an empty object record, so callers may read json() without checking.
struct Response {
  int status = 0;
  std::string contentType;
  bool hasBody = false;
  Error error;

  bool ok() const { return error.ok(); }
  // The parsed reply (any JSON value, usually an object); an empty object when there is none.
  const base::Record& json() const;

  // Set by the client: the parsed record, shared between copies (held by
  // pointer so that this header needs only the json forward declarations).
  std::shared_ptr<const base::Record> parsed;
};

// The end of a raw request (images, downloads): the bytes as they came.
// Accepted when the transfer completes with a 2xx status; anything else fails
// with the same codes as JSON requests and no bytes.
struct DataResponse {
  int status = 0;
  std::string contentType;
  std::string data;
  Error error;
  // A redirect left to the caller (RequestOptions::followRedirects false):
  // the absolute address it points to; empty otherwise.
  std::string location;

  bool ok() const { return error.ok(); }
};

}  // namespace platform::net
