/*
 * Sorts a finished request into one ReplyOutcome case, testing cancellation, transport failure, an
 * empty reply, the timeout flag and success in that order, and copying the reply's message texts
 * on the way.
 */
#include "src/Network/ReplyOutcome.h"

#include <nlohmann/json.hpp>

using platform::base::Record;

ReplyOutcome ReplyOutcome::of(const Record& reply, const platform::net::Error& error, std::string_view successIn) {
  ReplyOutcome outcome;
  outcome.error = error;
  // Tested before ok(), so a cancellation never lands in Failed.
  if (error.cancelled()) {
    outcome.kind = Case::Cancelled;
    return outcome;
  }
  if (!error.ok()) {
    outcome.kind = Case::Failed;
    return outcome;
  }
  // Replies are records: anything else holds nothing a screen can read.
  if (!reply.is_object() || reply.empty()) {
    outcome.kind = Case::Empty;
    return outcome;
  }
  outcome.message = platform::base::textOf(reply, "message");
  if (auto errors = reply.find("errors"); errors != reply.end() && errors->is_object())
    outcome.errorsMessage = platform::base::textOf(*errors, "ERRORS_MSG");
  // Comes before success, so a lapsed login wins even when success is true.
  if (platform::base::isTrueFlag(reply, "timeout")) {
    outcome.kind = Case::LoginLapsed;
    return outcome;
  }
  const Record* judged = &reply;
  // When the nested key named by successIn is absent, the reply is Refused even if its top level
  // says success.
  if (!successIn.empty()) {
    auto inner = reply.find(successIn);
    judged = inner != reply.end() ? &*inner : nullptr;
  }
  outcome.kind = judged && platform::base::isTrueFlag(*judged, "success") ? Case::Ok : Case::Refused;
  return outcome;
}
