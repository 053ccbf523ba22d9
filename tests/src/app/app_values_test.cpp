// The values the app frame and the user center read from replies and from the
// message store: good records, missing fields, and values of the wrong kinds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "src/app/AppValues.h"
#include "src/app/PushJump.h"

using platform::base::Record;

namespace {

// fromReply turns each result field into text, so the numeric userId 42 reads as "42". A
// phoneNumber sent as a number is left empty rather than converted.
TEST(AppValues, ALoginReplyNamesItsAccountWithTextsOnly) {
  const auto user = SignedInUser::fromReply(
      {{"success", 1},
       {"result", {{"userId", 42}, {"username", "hesha"}, {"phoneNumber", 1380000}, {"email", "a@b.c"}}}});
  ASSERT_TRUE(user);
  EXPECT_EQ(user->userId, "42");
  EXPECT_EQ(user->loginName, "hesha");
  EXPECT_EQ(user->phone, "");  // a number where a text belongs
  EXPECT_EQ(user->email, "a@b.c");
  // No user comes from success 0, from a missing result, from the text userId "x1" (where 42
  // passed), or from a reply that is an array.
  for (const Record& reply : {Record{{"success", 0}, {"result", {{"userId", 42}}}}, Record{{"success", 1}},
                              Record{{"success", 1}, {"result", {{"userId", "x1"}}}}, Record::array()}) {
    SCOPED_TRACE(reply.dump());
    EXPECT_FALSE(SignedInUser::fromReply(reply));
  }
}

// The four result fields map to number, downloadAddress, notes and forced, and the text "1" in
// isForce reads as forced.
TEST(AppValues, AVersionReplyNamesTheNewestVersionOrNone) {
  const auto version = AppVersion::fromReply(
      {{"result", {{"versionNbr", "2.1"}, {"appPath", "http://x/app"}, {"versionContent", "a%b"}, {"isForce", "1"}}}});
  ASSERT_TRUE(version);
  EXPECT_EQ(version->number, "2.1");
  EXPECT_EQ(version->downloadAddress, "http://x/app");
  EXPECT_EQ(version->notes, "a%b");
  EXPECT_TRUE(version->forced);
  // A numeric versionNbr 3 reads as "3". The missing fields come out as an empty address and not
  // forced.
  const auto bare = AppVersion::fromReply({{"result", {{"versionNbr", 3}}}});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->number, "3");
  EXPECT_EQ(bare->downloadAddress, "");
  EXPECT_FALSE(bare->forced);
  // No version comes from an empty object, a text result, a versionNbr of the literal "(null)", or
  // a versionNbr that is an array.
  for (const Record& reply :
       {Record::object(), Record{{"result", "2.1"}}, Record{{"result", {{"versionNbr", "(null)"}}}},
        Record{{"result", {{"versionNbr", {1, 2}}}}}}) {
    SCOPED_TRACE(reply.dump());
    EXPECT_FALSE(AppVersion::fromReply(reply));
  }
}

// listOf keeps rows whose fields have usable kinds. Here the second row is plain text and the
// third has a boolean name, so three rows give one, and the numeric topicType 9 reads as "9".
TEST(AppValues, ListsLeaveOutRowsOfTheWrongKinds) {
  const auto categories = FeedbackCategory::listOf(
      {{"result", {{{"topicType", 9}, {"topicTypeName", "其他"}}, "no record", {{"topicTypeName", true}}}}});
  ASSERT_EQ(categories.size(), 1u);
  EXPECT_EQ(categories[0].topicType, "9");
  EXPECT_EQ(categories[0].topicTypeName, "其他");
  // A result that is a single object with only topicType, rather than an array of rows, gives an
  // empty list.
  EXPECT_TRUE(FeedbackCategory::listOf({{"result", {{"topicType", "1"}}}}).empty());

  const auto page = MessagePage::fromReply({{"timeStamp", 1700},
                                            {"MSGLIST",
                                             {{{"noticeId", "7"},
                                               {"title", "T"},
                                               {"content", "C"},
                                               {"jumpId", 298},
                                               {"jumpValue", "http://x"},
                                               {"createDate", "2026-01-02"},
                                               {"type", "A"},
                                               {"appType", "I"},
                                               {"msgParam", "p"},
                                               {"deviceId", "d"}},
                                              {{"noticeId", "8"}, {"title", nullptr}},
                                              {{"noticeId", {{"nested", 1}}}}}}});
  // The numeric timeStamp 1700 is read as the text "1700".
  EXPECT_EQ(page.timeStamp, "1700");
  // Three rows give two notices. The one with an object for noticeId is dropped, while the one
  // with a null title stays.
  ASSERT_EQ(page.notices.size(), 2u);
  const MessageNotice& n = page.notices[0];
  // The numeric jumpId 298 becomes "298", and msgParam lands in the field named param.
  EXPECT_EQ(std::vector<std::string>({n.noticeId, n.title, n.content, n.jumpId, n.jumpValue, n.createDate, n.type,
                                      n.appType, n.param, n.deviceId}),
            std::vector<std::string>({"7", "T", "C", "298", "http://x", "2026-01-02", "A", "I", "p", "d"}));
  // A null title reads as an empty text rather than dropping the row.
  EXPECT_EQ(page.notices[1].title, "");
  // An MSGLIST that is text gives no notices, and a timeStamp of "(null)" reads as empty whether
  // or not a list is present.
  EXPECT_TRUE(MessagePage::fromReply({{"MSGLIST", "none"}, {"timeStamp", "(null)"}}).notices.empty());
  EXPECT_EQ(MessagePage::fromReply({{"timeStamp", "(null)"}}).timeStamp, "");
}

// fromRecord decides unread from msgState and jumpCode from msgJumpId. In these cases "1" marks a
// message read, while a missing or "(null)" state leaves it unread. Both the text "101" and the
// number 2 map to PushJump codes, and a missing id gives kNone.
TEST(AppValues, AStoredMessageIsUnreadUntilItsStateSaysOtherwise) {
  struct Case {
    Record row;
    bool unread;
    int jump;
  };
  const Case cases[] = {
      {{{"msgState", "0"}, {"msgJumpId", "101"}}, true, PushJump::kBusHome},
      {{{"msgState", "1"}, {"msgJumpId", 2}}, false, PushJump::kSecretary},
      {Record::object(), true, PushJump::kNone},
      {{{"msgState", "(null)"}}, true, PushJump::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row.dump());
    const auto message = StoredMessage::fromRecord(c.row);
    EXPECT_EQ(message.unread, c.unread);
    EXPECT_EQ(message.jumpCode, c.jump);
  }
  // The keys are read as spelled, including msgNoticeIdID and msgCreatDate, and the numeric id 5
  // becomes "5".
  const auto listed = StoredMessage::listOf(Record::array(
      {{{"msgNoticeIdID", 5}, {"msgTitle", "T"}, {"msgContent", "C"}, {"msgCreatDate", "D"}, {"msgJumpValue", "V"}}}));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(
                {listed[0].noticeId, listed[0].title, listed[0].content, listed[0].createDate, listed[0].jumpValue}),
            std::vector<std::string>({"5", "T", "C", "D", "V"}));
  // An absent store result gives an empty list instead of an error.
  EXPECT_TRUE(StoredMessage::listOf(std::nullopt).empty());
}

TEST(AppValues, TheScoreAndALogoutRefusalReadWhereTheServerPutsThem) {
  // The score is read from DATALIST.TOTAL_SCORE as text. A DATALIST that is not an object, or a
  // reply that is an array, gives "".
  EXPECT_EQ(totalScoreOf({{"DATALIST", {{"TOTAL_SCORE", 120}}}}), "120");
  EXPECT_EQ(totalScoreOf({{"DATALIST", "x"}}), "");
  EXPECT_EQ(totalScoreOf(Record::array()), "");
  // The inner RESULT.message wins, the outer message is used when the inner one is empty, and ""
  // comes back when RESULT is text and there is no outer message.
  EXPECT_EQ(logoutRefusalOf({{"RESULT", {{"message", "inner"}}}, {"message", "outer"}}), "inner");
  EXPECT_EQ(logoutRefusalOf({{"RESULT", {{"message", ""}}}, {"message", "outer"}}), "outer");
  EXPECT_EQ(logoutRefusalOf({{"RESULT", "x"}}), "");
}

}  // namespace
