#pragma once
// "My Messages": the logged-in user's message box. Each time it shows it
// pulls the user's messages for this device from the user server, keeps
// every one in the local message table with a read state (a message pulled
// again keeps the state it has), and lists the current user's stored
// messages newest first by their own date (then notice id), unread ones marked.
// It keeps the user's unread count (ClassFactory::setNotReadNotice), which
// the home grid and the left menu show as badges.
//
// Opening a message marks it read and follows its jump code (the box itself,
// the travel secretary, the bus home while its tile is on, or a web
// address); a swipe deletes one message; "Clear" empties the box and says
// so in a short text. An empty box says it has no messages. Deletes,
// clears and read marks touch only the current user's messages, and the
// unread count is counted again from the stored states after each of them.
// A deleted or cleared message stays gone on this device, across restarts,
// though the server lists it again.
//
// Paging: ten messages a page; the last row invites loading the next page
// (a tap, or a drag ending more than 50 points past the end) until the
// server has said there is no more (a page shorter than asked, the total it
// gives reached, or an empty page), then it says so. A page that fails
// takes its page number back; only one page loads at a time.
//
// Two instances exist in practice: the left menu makes a new one each time,
// and the app keeps one for push jumps, which keeps its page number between
// appearances. Replies reach a screen that is still alive only. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/record.h"
#include "platform/net/response.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/app/AppValues.h"
#include "src/app/PagedListMoreRow.h"

class WaitOverlay;
namespace platform::ui {
class Label;
}

class MessageBoxViewController : public BasicViewController,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "MessageBoxViewController";
  static constexpr const char* kMaintenanceText = "功能正在维护中暂时不能使用，给您带来不便敬请谅解 ！";

  // Loads its own interface file (the table).
  MessageBoxViewController();
  ~MessageBoxViewController() override;
  std::string className() const override { return kClassName; }

  // The first page of the user's messages pulled without the box, so that
  // the badges show what the box would: its new messages are kept, unread,
  // and the unread count is counted again. Quiet: a failure, a refusal or a
  // lapsed login changes nothing; nothing is asked while nobody is logged in.
  static void refreshUnreadCount();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Title, back item and the "Clear" item.
  void initNav();
  void initList() {}
  // The pull of the page the more row stands at.
  void getNotReadMsg();
  // Counts the stored unread messages of the current user and keeps the count.
  void isDataRead();
  // Marks the message of a row read.
  void updateReadData(int row);
  // Deletes the message of a row from the store and the list.
  void deleteReadMsg(int row);
  // Empties the current user's box.
  void clearnAllMsg();
  // Lowers the kept unread count by one, not below 0.
  void setNotReatNotice();
  // The state of the home tile with that server id: 0 on ("A"), 1 under
  // maintenance ("B"), 2 anything else or no tile.
  static int isNoFunBus(const std::string& serverId);
  void addLoading();
  void loadMore();
  // The more row after a page: "No more." once the server has said the page
  // was its last, else the invitation to load the next.
  void loadFinish(const MessagePage& page);

  // ---- what tests and the app read ----
  std::shared_ptr<platform::ui::TableView> table() const { return m_pMsgBoxTable; }
  // The current user's stored messages as listed, newest first.
  const std::vector<StoredMessage>& messages() const { return messages_; }
  const PagedListMoreRow& moreRow() const { return *moreRow_; }

  // ---- table ----
  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath&) override;
  bool canEditRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void commitEditingStyle(platform::ui::TableView&, platform::ui::TableViewCellEditingStyle,
                          const platform::ui::IndexPath&) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  std::string titleForDeleteConfirmationButtonForRowAtIndexPath(platform::ui::TableView&,
                                                                const platform::ui::IndexPath&) override;
  void scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) override;

 private:
  using Ticket = PagedListMoreRow::Ticket;
  void pull(std::optional<Ticket> ticket);
  void handleReply(const Ticket& ticket, const platform::base::Record& reply, const platform::net::Error& error);
  void reloadList();
  // The list's order: a message's date, then its notice id, newest first.
  static bool isNewer(const StoredMessage& a, const StoredMessage& b);
  int listedCount() const;
  // The message shown in a row, or null past the list.
  const StoredMessage* messageAtRow(int row) const;
  void openMessage(int row);
  void followJump(const StoredMessage& message);
  void storeUnreadCount(int count);
  void showProgress();
  void hideProgress();
  // The note over an empty list: shown once the box is known to hold nothing.
  void showEmptyNote();

  std::shared_ptr<platform::ui::TableView> m_pMsgBoxTable;
  std::shared_ptr<platform::ui::Label> m_pEmptyLab;
  std::vector<StoredMessage> messages_;
  std::unique_ptr<PagedListMoreRow> moreRow_;
  std::unique_ptr<WaitOverlay> waitOverlay_;
  int totalNum = 0;
};
