// The one judgement of a city-server reply: every case, its order, and the
// server's words it keeps.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/Network/ReplyOutcome.h"

using platform::base::Record;
using platform::net::Error;
namespace code = platform::net::error_code;

namespace {

// Rows are ordered to show precedence: a cancelled error first, then other errors, then an empty
// or non-object reply, then a login lapse, and last the success flag. Only 1, true or "1" counts
// as success, so 2 is refused.
TEST(ReplyOutcomeTest, JudgesEachReplyInOneOrder) {
  using Case = ReplyOutcome::Case;
  struct Row {
    const char* what;
    const char* reply;
    int error;
    const char* successIn;
    Case expected;
  };
  // When successIn names a nested record, only that record's success is read, while timeout is
  // still read at the top level.
  const Row rows[] = {
      {"cancelled beats a reply", R"({"success": 1})", code::kCancelled, "", Case::Cancelled},
      {"timed out", "{}", code::kTimedOut, "", Case::Failed},
      {"bad server response", R"({"success": 1})", code::kBadServerResponse, "", Case::Failed},
      {"null", "null", 0, "", Case::Empty},
      {"empty object", "{}", 0, "", Case::Empty},
      {"empty list", "[]", 0, "", Case::Empty},
      {"lapsed beats success", R"({"success": 1, "timeout": true})", 0, "", Case::LoginLapsed},
      {"lapsed as text", R"({"timeout": "1"})", 0, "", Case::LoginLapsed},
      {"timeout false", R"({"timeout": false, "success": 1})", 0, "", Case::Ok},
      {"success 0", R"({"success": 0, "message": "no"})", 0, "", Case::Refused},
      {"no success flag", R"({"stations": []})", 0, "", Case::Refused},
      {"a list is no record", R"([1, 2])", 0, "", Case::Empty},
      {"a text is no record", R"("ok")", 0, "", Case::Empty},
      {"success true", R"({"success": true})", 0, "", Case::Ok},
      {"success as text", R"({"success": "1"})", 0, "", Case::Ok},
      {"success 2", R"({"success": 2})", 0, "", Case::Refused},
      {"nested success", R"({"json": {"success": 1}})", 0, "json", Case::Ok},
      {"top success not read when nested named", R"({"success": 1, "json": {"success": 0}})", 0, "json", Case::Refused},
      {"nested record missing", R"({"success": 1})", 0, "json", Case::Refused},
      {"nested not a record", R"({"json": 1})", 0, "json", Case::Refused},
      {"lapsed read at the top when nested named", R"({"json": {"success": 1}, "timeout": 1})", 0, "json",
       Case::LoginLapsed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // With an error, the body is forced to an empty object, so the Cancelled and Failed cases
    // cannot come from the reply text. The outcome must also keep the error code as given.
    const Error error = row.error ? Error::make(row.error, "x") : Error{};
    const Record reply = row.error ? Record::object() : platform::base::parseRecord(row.reply);
    const auto outcome = ReplyOutcome::of(reply, error, row.successIn);
    EXPECT_EQ(outcome.kind, row.expected);
    EXPECT_EQ(outcome.ok(), row.expected == Case::Ok);
    EXPECT_EQ(outcome.error.code, row.error);
  }
}

// The server's message and the ERRORS_MSG inside errors are copied onto the outcome whatever the
// case.
TEST(ReplyOutcomeTest, KeepsTheServersWords) {
  const auto refused = ReplyOutcome::of(
      platform::base::parseRecord(R"({"success": 0, "message": "已收藏", "errors": {"ERRORS_MSG": "重复"}})"), {});
  EXPECT_EQ(refused.message, "已收藏");
  EXPECT_EQ(refused.errorsMessage, "重复");
  // Missing words are no words; an `errors` that is no record has none.
  const auto silent =
      ReplyOutcome::of(platform::base::parseRecord(R"j({"success": 0, "message": "(null)", "errors": "x"})j"), {});
  EXPECT_EQ(silent.message, "");
  EXPECT_EQ(silent.errorsMessage, "");
  // A success keeps its notice too (some screens show it).
  EXPECT_EQ(ReplyOutcome::of(platform::base::parseRecord(R"({"success": 1, "message": "ok"})"), {}).message, "ok");
}

}  // namespace
