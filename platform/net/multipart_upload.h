#pragma once
// A multipart/form-data POST: text fields and one file part. The reply body
// is read as JSON whatever its content type (an empty body is an empty
// object), up to kMaxJsonReplyBytes like every JSON reply (past it:
// kDataTooLarge). Runs on a thread of its own; the completion runs on the
// main loop.
#include <string>
#include <utility>
#include <vector>

#include "platform/net/http_client.h"

namespace platform::net {

struct FilePart {
  std::string name;  // the form field
  std::string fileName;
  std::string contentType;
  std::string data;
};

struct MultipartRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> fields;
  FilePart file;
  std::vector<std::pair<std::string, std::string>> headers;
  double timeoutSeconds = 60;
};

void postMultipart(MultipartRequest request, Completion done);

}  // namespace platform::net
