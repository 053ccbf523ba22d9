/*
 * Turns the user server's replies, the sharing service's account and the device's message store
 * rows into plain value types. Server replies are checked for shape first: a reply that is not an
 * object, or has no list or "result" where one is expected, gives nothing or an empty list. Each
 * object read goes through fromObject, so a row it yields nothing for is dropped and the rest of a
 * list is kept. Records from the device are read directly with textOf, without those checks.
 */
#include "src/app/AppValues.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "src/Network/Account.h"
#include "src/Utility/Customm/ValueReading.h"
#include "src/app/PushJump.h"

namespace reader = platform::base::read;
using platform::base::Record;
using platform::base::textOf;
using valuereading::fromObject;
using valuereading::textAt;

std::optional<SignedInUser> SignedInUser::fromReply(const Record& reply) {
  // The details are read from "result" only after loginUserId has found a user id in the reply.
  auto userId = Account::loginUserId(reply);
  if (!userId) return std::nullopt;
  const Record& result = reply.at("result");
  return SignedInUser{.userId = *userId,
                      .loginName = Account::replyText(result, "username"),
                      .phone = Account::replyText(result, "phoneNumber"),
                      .email = Account::replyText(result, "email")};
}

NetworkAccount NetworkAccount::fromRecord(const Record& account) {
  // Handed over by the device's sharing service, not by a server: read as it comes.
  return {.id = textOf(account, "account_usid"),
          .accessToken = textOf(account, "account_accessToken"),
          .userName = textOf(account, "account_userName")};
}

std::optional<AppVersion> AppVersion::fromReply(const Record& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto result = reply.find("result");
  if (result == reply.end()) return std::nullopt;
  // The version's fields are read inside fromObject, so a "result" it yields nothing for gives no
  // version.
  auto version = fromObject(*result, [&] {
    return AppVersion{.number = textAt(*result, "versionNbr"),
                      .downloadAddress = textAt(*result, "appPath"),
                      .notes = textAt(*result, "versionContent"),
                      .forced = platform::base::isTrueFlag(*result, "isForce")};
  });
  // A version with an empty number counts as no version, so {"result": {"versionNbr": ""}} gives
  // nothing, whatever else it holds.
  if (!version || version->number.empty()) return std::nullopt;
  return version;
}

std::vector<FeedbackCategory> FeedbackCategory::listOf(const Record& reply) {
  std::vector<FeedbackCategory> categories;
  if (!reply.is_object()) return categories;
  const auto result = reply.find("result");
  if (result == reply.end() || !result->is_array()) return categories;
  // Rows that fromObject yields nothing for are skipped; the others keep the server's order.
  for (const auto& row : *result)
    if (auto category = fromObject(row, [&] {
          return FeedbackCategory{.topicType = textAt(row, "topicType"), .topicTypeName = textAt(row, "topicTypeName")};
        }))
      categories.push_back(std::move(*category));
  return categories;
}

std::string totalScoreOf(const Record& reply) {
  if (!reply.is_object()) return {};
  const auto list = reply.find("DATALIST");
  // Without "DATALIST" the score is "", and so is a DATALIST with no TOTAL_SCORE.
  return list == reply.end() ? std::string() : textOf(*list, "TOTAL_SCORE");
}

std::string logoutRefusalOf(const Record& reply) {
  // RESULT's message wins only when RESULT is an object with a message present; {"RESULT": {},
  // "message": "busy"} gives "busy".
  if (reply.is_object())
    if (auto result = reply.find("RESULT"); result != reply.end() && result->is_object())
      if (!platform::base::isMissing(*result, "message")) return textOf(*result, "message");
  return textOf(reply, "message");
}

std::optional<MessageNotice> MessageNotice::fromRecord(const Record& item) {
  return fromObject(item, [&] {
    return MessageNotice{.noticeId = textAt(item, "noticeId"),
                         .title = textAt(item, "title"),
                         .content = textAt(item, "content"),
                         .jumpId = textAt(item, "jumpId"),
                         .jumpValue = textAt(item, "jumpValue"),
                         .createDate = textAt(item, "createDate"),
                         .type = textAt(item, "type"),
                         .appType = textAt(item, "appType"),
                         .param = textAt(item, "msgParam"),
                         .deviceId = textAt(item, "deviceId")};
  });
}

MessagePage MessagePage::fromReply(const Record& reply) {
  MessagePage page;
  if (!reply.is_object()) return page;
  page.timeStamp = textOf(reply, "timeStamp");
  // A "total" that is not a whole number leaves the total unknown instead of failing the page.
  try {
    if (reader::member(reply, "total")) page.total = reader::whole(reply, "total");
  } catch (const reader::Malformed&) {
  }
  // A negative total is dropped too: "total": -1 reads as no total.
  if (page.total && *page.total < 0) page.total.reset();
  // A missing or non-list MSGLIST leaves the page with no notices but keeps its time stamp; a
  // notice that fromRecord gives nothing for is skipped.
  if (const auto list = reply.find("MSGLIST"); list != reply.end() && list->is_array())
    for (const auto& item : *list)
      if (auto notice = MessageNotice::fromRecord(item)) page.notices.push_back(std::move(*notice));
  return page;
}

StoredMessage StoredMessage::fromRecord(const Record& row) {
  // The device's own store: read as it keeps them.
  return {.noticeId = textOf(row, "msgNoticeIdID"),
          .title = textOf(row, "msgTitle"),
          .content = textOf(row, "msgContent"),
          .createDate = textOf(row, "msgCreatDate"),
          .jumpCode = PushJump::codeOf(row, "msgJumpId"),
          .jumpValue = textOf(row, "msgJumpValue"),
          .unread = std::atoi(textOf(row, "msgState", "0").c_str()) == 0};
}

std::vector<StoredMessage> StoredMessage::listOf(const std::optional<Record>& rows) {
  std::vector<StoredMessage> messages;
  if (!rows || !rows->is_array()) return messages;
  // Every row becomes a message; none is skipped here.
  for (const auto& row : *rows) messages.push_back(fromRecord(row));
  return messages;
}
