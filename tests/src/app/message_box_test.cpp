// The message box, driven like a finger: paging against the stand-in server,
// each jump code, swipe-to-delete, "Clear", failures, and the unread counts
// of two accounts sharing one device.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/device/open_url.h"
#include "platform/render/text_layout.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/app/MessageBoxCell.h"
#include "src/app/MessageBoxViewController.h"
#include "tests/src/app/user_center_lists_env.h"

namespace hesha::test {
namespace {

using platform::base::Record;
using platform::base::textOf;
using platform::ui::IndexPath;
using platform::ui::Label;

class MessageBoxTest : public UserCenterListTest {
 protected:
  std::shared_ptr<MessageBoxViewController> openBox() {
    auto box = open<MessageBoxViewController>(MessageBoxViewController::kClassName);
    waitForBox(box);
    return box;
  }
  void waitForBox(const std::shared_ptr<MessageBoxViewController>& box) {
    EXPECT_TRUE(waitFor([&] { return !box->moreRow().isLoading(); }));
    drain();
    clock().advance(0.4);  // the progress overlay fades out
    layout();
  }
  int rows(const MessageBoxViewController& box) { return box.table()->numberOfRowsInSection(0); }
  std::string titleAt(MessageBoxViewController& box, int row) {
    auto cell = rowCell(*box.table(), row);
    if (!cell) return "";
    auto label = std::dynamic_pointer_cast<Label>(cell->contentView()->viewWithTag(MessageBoxCell::kTitleTag));
    return label ? label->text() : "";
  }
  std::string moreText(MessageBoxViewController& box) {
    auto cell = rowCell(*box.table(), rows(box) - 1);
    return cell && cell->textLabel() ? cell->textLabel()->text() : "";
  }
  std::string storedUnread(const std::string& userId) { return keyValue(userId + "_notreadnotice").value_or(""); }
  std::string messageTable() const { return textOf(config_, "MessageBoxFileName"); }

  // A reply of the message box method with these (id, title, jump code, link) items.
  struct Item {
    int id;
    std::string title;
    int jumpId;
    std::string jumpValue;
  };
  // total: the server's count of the user's messages, when the reply gives one.
  static std::string msgReply(const std::vector<Item>& items, std::optional<int> total = std::nullopt) {
    Record list = Record::array();
    for (const auto& item : items)
      list.push_back({{"noticeId", item.id},
                      {"title", item.title},
                      {"content", "内容"},
                      {"jumpId", item.jumpId},
                      {"jumpValue", item.jumpValue},
                      {"createDate", "2024-05-01 08:00:00"},
                      {"type", "1"}});
    Record reply = {{"success", true}, {"timeout", false}, {"timeStamp", "1714521600000"}, {"MSGLIST", list}};
    if (total) reply["total"] = *total;
    return reply.dump();
  }
};

TEST_F(MessageBoxTest, PagesThroughTheServerListWithTheMoreRowAndThePull) {
  signIn("hesha", "hesha2024");
  auto box = openBox();
  ASSERT_TRUE(box);
  // The newest ten, newest on top.
  EXPECT_EQ(rows(*box), 11);
  EXPECT_EQ(titleAt(*box, 0), "绿色出行 骑行有礼");
  EXPECT_EQ(titleAt(*box, 9), "公交线路调整通知");
  EXPECT_EQ(moreText(*box), "Click or pull to load more");
  EXPECT_EQ(storedUnread("1001"), "10");
  EXPECT_TRUE(keyValue("timeStamp_1001").has_value());

  tapRow(*box->table(), rows(*box) - 1);
  waitForBox(box);
  EXPECT_EQ(box->moreRow().page(), 2);
  EXPECT_EQ(rows(*box), 13);
  // The older page goes below.
  EXPECT_EQ(titleAt(*box, 0), "绿色出行 骑行有礼");
  EXPECT_EQ(titleAt(*box, 11), "欢迎使用悦程禾沙");
  // The server's last page (two of twelve): the row says there is no more.
  EXPECT_EQ(moreText(*box), "No more.");
  EXPECT_EQ(storedUnread("1001"), "12");

  // A pull past the end asks for nothing more.
  rowCell(*box->table(), 0);
  pullUp(*box->table(), 900);
  waitForBox(box);
  EXPECT_FALSE(box->moreRow().isLoading());
  EXPECT_EQ(box->moreRow().page(), 2);
  EXPECT_EQ(rows(*box), 13);
  EXPECT_EQ(moreText(*box), "No more.");
}

// The more row invites loading until the server has said there is no more:
// a page shorter than asked, its total reached, or an empty page. Then a tap
// asks for nothing; a box opened again that finds more invites again.
TEST_F(MessageBoxTest, TheMoreRowSaysNoMoreOnceTheServerHasSaidSo) {
  logIn("1001");
  FakeHttpServer fake;
  useFakeServer(fake);
  const std::string path = fakePath(factory()->getLocalCfg()->getMsgBoxQuery());
  auto items = [](int first, int count) {
    std::vector<Item> page;
    for (int id = first; id < first + count; ++id) page.push_back({id, "消息" + std::to_string(id), 1, ""});
    return page;
  };
  struct Case {
    const char* why;
    std::vector<Item> page;
    std::optional<int> total;
    bool more;
  };
  const Case cases[] = {
      {"a short page", items(1, 3), std::nullopt, false},
      {"a full page, the total reached", items(11, 10), 10, false},
      {"a full page of more", items(21, 10), 25, true},
      {"a full page, no total", items(31, 10), std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    fake.on(path, FakeReply::json(msgReply(c.page, c.total)));
    auto box = openBox();
    EXPECT_EQ(moreText(*box), c.more ? "Click or pull to load more" : "No more.");
    const size_t asked = fake.requestCount();
    tapRow(*box->table(), rows(*box) - 1);
    waitForBox(box);
    EXPECT_EQ(fake.requestCount(), asked + (c.more ? 1 : 0)) << "a tap on the row";
    nav_->popToRootViewControllerAnimated(false);
    clock().advance(2);
    drain();
  }

  // Past a full page the next comes back empty: no more, and the page is asked for again next time.
  fake.on(path, FakeReply::json(msgReply(items(41, 10))));
  auto box = openBox();
  fake.on(path, FakeReply::json(msgReply({})));
  tapRow(*box->table(), rows(*box) - 1);
  waitForBox(box);
  EXPECT_EQ(fake.lastRequest().formValue("page"), "2");
  EXPECT_EQ(moreText(*box), "No more.");
  EXPECT_EQ(box->moreRow().page(), 1);
  const size_t asked = fake.requestCount();
  tapRow(*box->table(), rows(*box) - 1);
  drain();
  EXPECT_EQ(fake.requestCount(), asked);

  // The same box (as the one kept for push jumps) shown again, on a server that has more: the row invites again.
  fake.on(path, FakeReply::json(msgReply(items(51, 10), 30)));
  nav_->popToRootViewControllerAnimated(false);
  nav_->pushViewController(box, false);
  drain();
  waitForBox(box);
  EXPECT_EQ(moreText(*box), "Click or pull to load more");
}

TEST_F(MessageBoxTest, CellsMarkUnreadMessagesAndFollowTheirTexts) {
  logIn("1001");
  FakeHttpServer fake;
  useFakeServer(fake);
  const std::string longTitle(60, 'T');
  fake.on(fakePath(factory()->getLocalCfg()->getMsgBoxQuery()),
          FakeReply::json(msgReply({{1, "短标题", 1, ""}, {2, longTitle, 1, ""}})));
  auto box = openBox();
  ASSERT_EQ(rows(*box), 3);

  auto cell = std::dynamic_pointer_cast<MessageBoxCell>(rowCell(*box->table(), 0));
  ASSERT_TRUE(cell);
  auto title = cell->contentView()->viewWithTag(MessageBoxCell::kTitleTag);
  auto mark = std::dynamic_pointer_cast<platform::ui::ImageView>(
      cell->contentView()->viewWithTag(MessageBoxCell::kUnreadMarkTag));
  EXPECT_EQ(title->frame().origin.x, 30);
  EXPECT_TRUE(mark->image());
  // A long title wraps over several lines and the row grows with it; no text is cut off.
  const auto tall = box->table()->rectForRowAtIndexPath(IndexPath::forRow(0, 0));
  const auto shortRow = box->table()->rectForRowAtIndexPath(IndexPath::forRow(1, 0));
  EXPECT_GT(tall.size.height, shortRow.size.height);
  for (int row : {0, 1}) {
    auto shown = rowCell(*box->table(), row);
    for (int tag : {MessageBoxCell::kTitleTag, MessageBoxCell::kContentTag}) {
      auto label = std::dynamic_pointer_cast<Label>(shown->contentView()->viewWithTag(tag));
      const auto needed = platform::render::measureText(label->text(), label->font(), label->frame().size.width);
      EXPECT_GE(label->frame().size.height, needed.height) << "row " << row << " tag " << tag;
    }
    const auto line = shown->contentView()->viewWithTag(MessageBoxCell::kSeparatorTag)->frame();
    EXPECT_DOUBLE_EQ(line.maxY(), box->table()->rectForRowAtIndexPath(IndexPath::forRow(row, 0)).size.height);
  }

  tapRow(*box->table(), 0);
  cell = std::dynamic_pointer_cast<MessageBoxCell>(rowCell(*box->table(), 0));
  EXPECT_EQ(cell->contentView()->viewWithTag(MessageBoxCell::kTitleTag)->frame().origin.x, 10);
  EXPECT_FALSE(std::dynamic_pointer_cast<platform::ui::ImageView>(
                   cell->contentView()->viewWithTag(MessageBoxCell::kUnreadMarkTag))
                   ->image());
}

TEST_F(MessageBoxTest, OpeningAMessageMarksItReadAndFollowsItsJumpCode) {
  struct Case {
    const char* name;
    int jumpId;
    std::string jumpValue;
    std::optional<std::string> busTile;  // state of the bus home tile
    bool screensBuilt;                   // the secretary and bus home exist
    std::string topAfter;
    std::string opened;  // address handed to the system
    std::string alert;
  };
  const std::string box = MessageBoxViewController::kClassName;
  const std::string maintenance = MessageBoxViewController::kMaintenanceText;
  const Case cases[] = {
      {"the box itself", 1, "", "A", true, box, "", ""},
      {"secretary", 2, "", "A", true, "SecretaryViewController", "", ""},
      {"secretary not built", 2, "", "A", false, box, "", ""},
      {"bus home, tile on", 101, "", "A", true, "BusRootViewController", "", ""},
      {"bus home, tile under maintenance", 101, "", "B", true, box, "", maintenance},
      {"bus home, tile withdrawn", 101, "", "X", true, box, "", maintenance},
      {"bus home, no tile", 101, "", std::nullopt, true, box, "", maintenance},
      {"web address", 298, "https://www.hesha-city.cn/survey", "A", true, box, "https://www.hesha-city.cn/survey", ""},
      {"plain http", 298, "http://www.hesha-city.cn/a", "A", true, box, "http://www.hesha-city.cn/a", ""},
      {"a dial link is no web address", 298, "tel://110", "A", true, box, "", ""},
      {"a script is no web address", 298, "javascript:alert(1)", "A", true, box, "", ""},
      {"a bare scheme has no host", 298, "http://", "A", true, box, "", ""},
      {"unknown code", 7, "", "A", true, box, "", ""},
  };
  logIn("1001");
  FakeHttpServer fake;
  useFakeServer(fake);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nav_->popToRootViewControllerAnimated(false);
    store()->eraseTable(messageTable());
    store()->eraseTable(textOf(config_, "MainPageFileName"));
    if (c.busTile)
      store()->insertData(textOf(config_, "MainPageFileName"), "公交", "3", "BusRootViewController", "公交", "101",
                          *c.busTile);
    if (c.screensBuilt) {
      provideScreen("SecretaryViewController");
      provideScreen("BusRootViewController");
    } else {
      ScreenRegistry::shared().remove("SecretaryViewController");
      ScreenRegistry::shared().remove("BusRootViewController");
    }
    platform::device::URLOpener::reset();
    fake.on(fakePath(factory()->getLocalCfg()->getMsgBoxQuery()),
            FakeReply::json(msgReply({{1, "另一条", 1, ""}, {2, "这一条", c.jumpId, c.jumpValue}})));
    auto screen = openBox();
    ASSERT_EQ(titleAt(*screen, 0), "这一条");
    EXPECT_EQ(storedUnread("1001"), "2");

    tapRow(*screen->table(), 0);
    clock().advance(1);
    drain();
    EXPECT_EQ(topClass(), c.topAfter);
    const auto& opened = platform::device::URLOpener::opened();
    EXPECT_EQ(opened.empty() ? "" : opened.back(), c.opened);
    EXPECT_EQ(alertMessage(), c.alert.empty() ? "" : platform::ui::localized(c.alert));
    dismissAlerts();
    // Read now, and counted again from what is stored.
    EXPECT_EQ(storedUnread("1001"), "1");
    const auto stored = store()->readSqliteFile(messageTable(), 0).value_or(Record::array());
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(textOf(stored[1], "msgState"), "1");
    EXPECT_EQ(textOf(stored[0], "msgState"), "0");
  }
}

TEST_F(MessageBoxTest, ASwipeDeletesOneMessageAndTheMoreRowStaysLast) {
  signIn("hesha", "hesha2024");
  auto box = openBox();
  ASSERT_EQ(rows(*box), 11);
  const std::string top = titleAt(*box, 0);

  // The more row offers no delete.
  EXPECT_FALSE(box->table()->dataSource()->canEditRowAtIndexPath(*box->table(), IndexPath::forRow(10, 0)));

  swipeToDelete(*box->table(), 0);

  EXPECT_EQ(rows(*box), 10);
  EXPECT_NE(titleAt(*box, 0), top);
  EXPECT_EQ(moreText(*box), "Click or pull to load more");
  const auto stored = store()->readSqliteFile(messageTable(), 0).value_or(Record::array());
  EXPECT_EQ(stored.size(), 9u);
  for (const auto& message : stored) EXPECT_NE(textOf(message, "msgTitle"), top);
  EXPECT_EQ(storedUnread("1001"), "9");
}

TEST_F(MessageBoxTest, TwoAccountsOnOneDeviceKeepTheirOwnMessagesAndCounts) {
  // Both accounts get the same two notices: what one does to them must not touch the other's.
  FakeHttpServer fake;
  useFakeServer(fake);
  fake.on(fakePath(factory()->getLocalCfg()->getMsgBoxQuery()),
          FakeReply::json(msgReply({{1, "第一条", 1, ""}, {2, "第二条", 1, ""}})));

  logIn("1001");
  auto box = openBox();
  tapRow(*box->table(), 0);  // notice 2 is read for 1001
  EXPECT_EQ(factory()->getNotReadNotice(), 1);
  nav_->popToRootViewControllerAnimated(false);

  logIn("1002");
  box = openBox();
  EXPECT_EQ(factory()->getNotReadNotice(), 2);
  ASSERT_EQ(titleAt(*box, 1), "第一条");
  swipeToDelete(*box->table(), 1);
  EXPECT_EQ(factory()->getNotReadNotice(), 1);

  // "Clear" empties 1002's box only.
  ASSERT_TRUE(tapText("Clear"));
  EXPECT_EQ(rows(*box), 0);
  EXPECT_EQ(factory()->getNotReadNotice(), 0);
  EXPECT_EQ(storedUnread("1002"), "0");
  nav_->popToRootViewControllerAnimated(false);

  logIn("1001");
  EXPECT_EQ(storedUnread("1001"), "1");
  EXPECT_EQ(factory()->getNotReadNotice(), 1);
  const auto kept = store()->readSqliteFile(messageTable(), 0).value_or(Record::array());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(textOf(kept[0], "msgState"), "0");
  EXPECT_EQ(textOf(kept[1], "msgState"), "1");
}

// What the user took out of the box stays out on this phone, though the
// server lists it again with every first page: "Clear" and a swipe hold when
// the box opens again, after a restart, and for the badge counted without
// the box; a message that came since is the only one listed and counted.
TEST_F(MessageBoxTest, ClearedAndDeletedMessagesStayGoneAcrossReopeningAndARestart) {
  logIn("1001");
  FakeHttpServer fake;
  useFakeServer(fake);
  const std::string method = fakePath(factory()->getLocalCfg()->getMsgBoxQuery());
  const std::vector<Item> three = {{1, "第一条", 1, ""}, {2, "第二条", 1, ""}, {3, "第三条", 1, ""}};
  fake.on(method, FakeReply::json(msgReply(three)));
  auto box = openBox();
  ASSERT_EQ(rows(*box), 4);
  swipeToDelete(*box->table(), 0);
  ASSERT_EQ(storedUnread("1001"), "2");
  // The box that only lost one to a swipe, opened again.
  nav_->popToRootViewControllerAnimated(false);
  box = openBox();
  EXPECT_EQ(rows(*box), 3) << "the swiped message came back";
  EXPECT_EQ(storedUnread("1001"), "2");

  ASSERT_TRUE(tapText("Clear"));
  ASSERT_EQ(rows(*box), 0);
  nav_->popToRootViewControllerAnimated(false);
  box = openBox();
  EXPECT_EQ(rows(*box), 0) << "opened again";
  EXPECT_EQ(storedUnread("1001"), "0");
  EXPECT_EQ(factory()->getNotReadNotice(), 0);
  nav_->popToRootViewControllerAnimated(false);

  // A restart on the same phone; the server's first page now also brings a new message.
  std::vector<Item> four = three;
  four.push_back({4, "第四条", 1, ""});
  fake.on(method, FakeReply::json(msgReply(four)));
  reinstallFactory();
  MessageBoxViewController::refreshUnreadCount();
  ASSERT_TRUE(waitFor([&] { return factory()->getNotReadNotice() != 0; }));
  EXPECT_EQ(factory()->getNotReadNotice(), 1) << "the badge after the restart";
  box = openBox();
  ASSERT_EQ(rows(*box), 2);
  EXPECT_EQ(titleAt(*box, 0), "第四条");
  EXPECT_EQ(storedUnread("1001"), "1");
}

// An empty box says it has no messages, once and in the app's language: the
// box that "Clear" emptied (whose short text stands clear of the note), and a
// box that had nothing to clear.
TEST_F(MessageBoxTest, AnEmptyBoxSaysSoOnceInItsLanguage) {
  FakeHttpServer fake;
  useFakeServer(fake);
  const std::string method = fakePath(factory()->getLocalCfg()->getMsgBoxQuery());
  for (const char* language : {"en", "zh-Hans"}) {
    SCOPED_TRACE(language);
    platform::ui::setLanguage(language);
    const std::string none = platform::ui::localized("No messages yet.");
    const std::string cleared = platform::ui::localized("All messages cleared.");
    auto shown = [this](const std::string& text) {
      auto texts = visibleTexts();
      return std::count(texts.begin(), texts.end(), text);
    };
    // New messages each time: the ones cleared before stay cleared.
    const int id = language == std::string("en") ? 1 : 11;
    fake.on(method, FakeReply::json(msgReply({{id, "第一条", 1, ""}, {id + 1, "第二条", 1, ""}})));
    logIn("1001");
    auto box = openBox();
    ASSERT_EQ(rows(*box), 3);
    EXPECT_EQ(shown(none), 0);
    ASSERT_TRUE(tapText(platform::ui::localized("Clear")));
    EXPECT_EQ(rows(*box), 0);
    EXPECT_EQ(shown(cleared), 1);
    EXPECT_EQ(shown(none), 1) << "the emptied box";
    auto note = findText(none), toast = findText(cleared);
    ASSERT_TRUE(note && toast);
    EXPECT_FALSE(note->convert(note->bounds(), nullptr).intersects(toast->convert(toast->bounds(), nullptr)))
        << "the short text stands over the note";
    nav_->popToRootViewControllerAnimated(false);
    clock().advance(2);  // the short text goes by itself
    drain();

    // A new user: nothing stored, nothing delivered; "Clear" has nothing to add to the note.
    fake.on(method, FakeReply::json(msgReply({})));
    logIn("1002");
    box = openBox();
    EXPECT_EQ(rows(*box), 0);
    EXPECT_EQ(shown(none), 1);
    ASSERT_TRUE(tapText(platform::ui::localized("Clear")));
    EXPECT_EQ(shown(none), 1);
    nav_->popToRootViewControllerAnimated(false);
    clock().advance(2);
    drain();
  }
}

TEST_F(MessageBoxTest, AFailedPageTakesItsNumberBackAndOnlyOnePageLoadsAtATime) {
  logIn("1001");
  FakeHttpServer fake;
  useFakeServer(fake);
  const std::string path = fakePath(factory()->getLocalCfg()->getMsgBoxQuery());
  std::vector<Item> page;
  for (int i = 1; i <= 10; ++i) page.push_back({i, "消息" + std::to_string(i), 1, ""});
  fake.on(path, FakeReply::json(msgReply(page)));
  auto box = openBox();
  ASSERT_EQ(rows(*box), 11);
  EXPECT_EQ(fake.lastRequest().formValue("timeStamp"), "");
  EXPECT_EQ(fake.lastRequest().formValue("pubUserId"), "1001");
  EXPECT_EQ(fake.lastRequest().formValue("deviceId"), LocalCfg::getUUID_MD5());

  FakeReply held = FakeReply::json("{}", 500);
  held.hold = true;
  fake.on(path, held);
  tapRow(*box->table(), 10);
  EXPECT_EQ(moreText(*box), "Loading...");
  tapRow(*box->table(), 10);  // already on its way: not asked again
  ASSERT_TRUE(fake.waitForHeld(1));
  fake.releaseAll();
  waitForBox(box);
  EXPECT_EQ(fake.requestCount(), 2u);
  EXPECT_EQ(fake.lastRequest().formValue("page"), "2");
  // Later pages keep to the list as the first reply stamped it.
  EXPECT_EQ(fake.lastRequest().formValue("timeStamp"), "1714521600000");
  EXPECT_EQ(alertMessage(), "Network failure. Please try later.");
  dismissAlerts();
  EXPECT_EQ(box->moreRow().page(), 1);
  EXPECT_EQ(moreText(*box), "Click or pull to load more");
  EXPECT_EQ(rows(*box), 11);

  // The next load-more asks for page 2 again.
  fake.on(path, FakeReply::json(msgReply({})));
  tapRow(*box->table(), 10);
  waitForBox(box);
  EXPECT_EQ(fake.lastRequest().formValue("page"), "2");
  EXPECT_EQ(box->moreRow().page(), 1);
}

TEST_F(MessageBoxTest, APullKeepsReadStatesAndTheListIsNewestFirstByDate) {
  logIn("1001");
  FakeHttpServer fake;
  useFakeServer(fake);
  const std::string path = fakePath(factory()->getLocalCfg()->getMsgBoxQuery());
  auto reply = [](const std::vector<std::tuple<int, std::string, std::string>>& items) {
    Record list = Record::array();
    for (const auto& [id, title, date] : items)
      list.push_back({{"noticeId", id}, {"title", title}, {"content", "内容"}, {"jumpId", 1}, {"createDate", date}});
    return Record{{"success", true}, {"timeout", false}, {"MSGLIST", list}}.dump();
  };
  std::vector<std::tuple<int, std::string, std::string>> page1;
  for (int i = 1; i <= 10; ++i)
    page1.emplace_back(i, "消息" + std::to_string(i), i == 3 ? "2024-05-03 09:00:00" : "2024-05-02 09:00:00");
  fake.on(path, FakeReply::json(reply(page1)));
  auto box = openBox();
  ASSERT_EQ(rows(*box), 11);
  // By their own date first, then the larger notice id: 3, then 10 down to 1.
  EXPECT_EQ(titleAt(*box, 0), "消息3");
  EXPECT_EQ(titleAt(*box, 1), "消息10");
  EXPECT_EQ(titleAt(*box, 9), "消息1");
  EXPECT_EQ(storedUnread("1001"), "10");

  tapRow(*box->table(), 0);
  tapRow(*box->table(), 1);
  nav_->popToRootViewControllerAnimated(false);
  EXPECT_EQ(storedUnread("1001"), "8");

  // The box opens again and the pull brings the same ten: what was read stays read.
  box = openBox();
  EXPECT_EQ(storedUnread("1001"), "8");
  EXPECT_EQ(factory()->getNotReadNotice(), 8);

  // A later page of older messages goes below, not above the newest.
  fake.on(path, FakeReply::json(reply({{11, "旧消息", "2024-04-01 09:00:00"}})));
  tapRow(*box->table(), 10);
  waitForBox(box);
  ASSERT_EQ(rows(*box), 12);
  EXPECT_EQ(titleAt(*box, 0), "消息3");
  EXPECT_EQ(titleAt(*box, 10), "旧消息");
}

TEST_F(MessageBoxTest, ALapsedLoginPromptsAndLoggedOutAsksNothing) {
  FakeHttpServer fake;
  useFakeServer(fake);
  fake.on(fakePath(factory()->getLocalCfg()->getMsgBoxQuery()),
          FakeReply::json(R"({"success":false,"timeout":true,"message":"登录已失效"})"));
  logIn("1001");
  auto box = openBox();
  EXPECT_EQ(alertMessage(), platform::ui::localized(std::string(ExamplesOfobjects::kLoginOutMessage)));
  EXPECT_EQ(rows(*box), 0);
  dismissAlerts();
  nav_->popToRootViewControllerAnimated(false);

  logOut();
  const size_t asked = fake.requestCount();
  box = openBox();
  EXPECT_EQ(fake.requestCount(), asked);
  EXPECT_TRUE(sees("Please log in."));
  EXPECT_EQ(rows(*box), 0);
}

}  // namespace
}  // namespace hesha::test
