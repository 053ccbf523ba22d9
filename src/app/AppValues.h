#pragma once
// What the app frame and the user center read from the user server's replies
// and from the device's message store, read once at the edge. Texts the
// server leaves out, or writes as "(null)" and the like, read as "".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"

// The account a login reply names: {"success": 1, "result": {"userId": …, …}}.
// Only texts count for the account's details: a number there reads as "".
struct SignedInUser {
  std::string userId;
  std::string loginName;
  std::string phone;
  std::string email;
  // Nothing when the reply names no account (see Account::loginUserId).
  static std::optional<SignedInUser> fromReply(const platform::base::Record& reply);
};

// The social network's account a login there hands over.
struct NetworkAccount {
  std::string id;
  std::string accessToken;
  std::string userName;
  static NetworkAccount fromRecord(const platform::base::Record& account);
};

// The newest version the server offers: {"result": {"versionNbr", "appPath",
// "versionContent", "isForce"}}.
struct AppVersion {
  std::string number;
  std::string downloadAddress;
  // The notes as the server writes them, parted by '%'.
  std::string notes;
  bool forced = false;
  // Nothing when the reply names no version.
  static std::optional<AppVersion> fromReply(const platform::base::Record& reply);
};

// A category of comments the server offers: its code, sent with a comment, and its name, shown.
struct FeedbackCategory {
  std::string topicType;
  std::string topicTypeName;
  // The categories of a reply's "result" list; none when it has no list.
  static std::vector<FeedbackCategory> listOf(const platform::base::Record& reply);
};

// The user's score sum in a reply ({"DATALIST": {"TOTAL_SCORE": …}}), "" for none.
std::string totalScoreOf(const platform::base::Record& reply);

// Why the server refused a logout: its RESULT's message, else the reply's own message.
std::string logoutRefusalOf(const platform::base::Record& reply);

// A message as the server sends it in a page of the message box ("MSGLIST").
struct MessageNotice {
  std::string noticeId;
  std::string title;
  std::string content;
  std::string jumpId;
  std::string jumpValue;
  std::string createDate;
  std::string type;
  std::string appType;
  std::string param;
  std::string deviceId;
  static std::optional<MessageNotice> fromRecord(const platform::base::Record& item);
};

// A page of the message box: its messages and the time stamp to send with the next pull.
struct MessagePage {
  std::vector<MessageNotice> notices;
  // "" when the reply names none.
  std::string timeStamp;
  // How many messages the server lists for the user in all, when it says.
  std::optional<std::int64_t> total;
  static MessagePage fromReply(const platform::base::Record& reply);
};

// A message as the device's message store keeps it.
struct StoredMessage {
  std::string noticeId;
  std::string title;
  std::string content;
  std::string createDate;
  // A PushJump code.
  int jumpCode = 0;
  std::string jumpValue;
  bool unread = true;
  static StoredMessage fromRecord(const platform::base::Record& row);
  // The store's rows; none when it gives no list.
  static std::vector<StoredMessage> listOf(const std::optional<platform::base::Record>& rows);
};
