#pragma once
// What a city-server reply comes to, judged once for every screen. A screen
// hands the (reply, error) pair of its Account callback to ReplyOutcome::of
// and then either reads the reply (ok) or shows what its case asks for
// (showReply, beside the screen base). The judging order is the same for
// every screen, so that a reply means the same wherever it lands.
#include <string>
#include <string_view>

#include "platform/base/record.h"
#include "platform/net/response.h"

struct ReplyOutcome {
  enum class Case {
    Cancelled,    // the request was cancelled (-999): the screen asked for it, or a pop did
    Failed,       // any other network failure: no reply came
    Empty,        // a reply with nothing in it: {}, or no record at all (null, a list, a text)
    LoginLapsed,  // a true `timeout`: the server no longer knows the login
    Refused,      // `success` is not 1
    Ok,
  };

  Case kind = Case::Ok;
  // Cancelled and Failed: the network's error.
  platform::net::Error error;
  // The server's own words, whatever the case: its `message`, and the
  // `ERRORS_MSG` of its `errors` record ("" when missing).
  std::string message;
  std::string errorsMessage;

  // Judges in the order of the cases above. `success` is read at the top of
  // the reply, or in the record under successIn when one is named (some
  // methods answer {"json": {"success": 1}, ...}); the login test is always
  // the top-level `timeout`.
  static ReplyOutcome of(const platform::base::Record& reply, const platform::net::Error& error,
                         std::string_view successIn = {});

  bool ok() const { return kind == Case::Ok; }
};
