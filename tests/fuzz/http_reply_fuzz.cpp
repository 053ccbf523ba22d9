// A server's reply as the HTTP client accepts it and as Account hands it to a
// screen: the first byte picks the status, the second the content type, the
// rest is the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/net/http_client.h"
#include "src/Network/Account.h"
#include "src/Network/AccountReply.h"
#include "src/Network/ReplyOutcome.h"

namespace {

// The statuses reach both edges of the 2xx range (200, 299) and the values just outside it (199,
// 300), plus 0 and 999, so the masked first byte tests each side of the success rule.
constexpr long kStatuses[] = {200, 201, 204, 299, 0, 100, 199, 300, 302, 304, 400, 401, 404, 500, 503, 999};
constexpr const char* kTypes[] = {"application/json",
                                  "application/json; charset=utf-8",
                                  "text/json",
                                  "text/javascript",
                                  "",
                                  "TEXT/JSON ; charset=gbk",
                                  " application/json ",
                                  "application/json;",
                                  "text/html",
                                  "text/plain",
                                  "application/jsonp",
                                  "application/x-www-form-urlencoded",
                                  "image/png",
                                  ";",
                                  "\t",
                                  "multipart/form-data; boundary=x"};
// Both tables are indexed with a byte masked by 15, so each must hold exactly sixteen entries;
// fewer would be read past the end.
static_assert(std::size(kStatuses) == 16 && std::size(kTypes) == 16);

void check(bool holds) {
  if (!holds) std::abort();
}

// is_object is tested first because a null record also counts as empty.
bool isEmptyObject(const platform::base::Record& r) { return r.is_object() && r.empty(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first two bytes pick the status and the type, so shorter inputs are skipped; the body may
  // be empty.
  if (size < 2) return 0;
  // For example, a first byte of 0x1B masks to 11, which picks 401.
  const long status = kStatuses[data[0] & 15];
  const std::string type = kTypes[data[1] & 15];
  std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);

  platform::net::Response r = platform::net::jsonResponse(status, type, body);
  check(r.status == status && r.contentType == type);
  // A failure carries an empty object; a success has a 2xx status.
  check(r.ok() || (r.error.code != 0 && isEmptyObject(r.json()) && !r.hasBody));
  check(!r.ok() || (status >= 200 && status <= 299));
  // A reply with no body must still read as an empty object, not as null.
  check(r.hasBody || isEmptyObject(r.json()));

  bool called = false;
  // The callback's work counts only if it runs before deliverAccountReply returns; the check after
  // the call demands that.
  deliverAccountReply(r, [&](const platform::base::Record& reply, const platform::net::Error& error) {
    called = true;
    check(error.ok() == r.ok());
    // A failed reply reaches the screen as an empty object, like r.json() above.
    check(error.ok() || isEmptyObject(reply));
    Account::isSuccess(reply);
    ReplyOutcome::of(reply, error);
    ReplyOutcome::of(reply, error, "json");
    // The per-key readers need an object; an array or scalar reply stops after the whole-reply
    // readers.
    if (!reply.is_object()) return;
    for (const auto& [key, value] : reply.items()) {
      platform::base::textOf(reply, key, "");
      platform::base::isTrueFlag(reply, key);
    }
  });
  check(called);
  return 0;
}
