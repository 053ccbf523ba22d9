#include "src/app/MessageBoxViewController.h"

#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/base/log.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/app/MessageBoxCell.h"
#include "src/app/PushJump.h"
#include "src/app/UserCenterForms.h"

using platform::base::Color;
using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::TableView;

namespace {

std::string messageTable() { return appConfig().getMessageBoxFile().value_or(""); }

// The pull of one page of the current user's messages for this device.
Record pullParameters(int page) {
  const std::string userId = ExamplesOfobjects::getUserVQJUserID();
  std::string timeStamp = appKeyValues().get("timeStamp_" + userId).value_or("");
  if (platform::base::isMissingText(timeStamp)) timeStamp = "";
  return {{"timeStamp", timeStamp},
          {"page", std::to_string(page)},
          {"rows", PagedListMoreRow::kRowsPerPage},
          {"platType", "I"},
          {"pubUserId", userId},
          {"deviceId", LocalCfg::getUUID_MD5()}};
}

// Keeps the page's messages the user does not have yet, unread. A message
// the user already has keeps its read state, and one the user removed stays
// removed: a pull that brings it again must not make it unread (and the
// badge grow) once more.
void storeNewMessages(const MessagePage& page) {
  std::set<std::string> known;
  for (const auto& message : StoredMessage::listOf(appStore().readSqliteFile(messageTable(), 1)))
    known.insert(message.noticeId);
  const std::string userId = ExamplesOfobjects::getUserVQJUserID();
  for (const auto& notice : page.notices) {
    if (!known.insert(notice.noticeId).second) continue;
    appStore().insertMsgData(messageTable(), notice.title, notice.content, notice.jumpId, notice.jumpValue,
                             notice.createDate, notice.type, notice.appType, notice.noticeId, notice.param,
                             notice.deviceId, "0", userId);
  }
  if (!page.timeStamp.empty()) appKeyValues().set("timeStamp_" + userId, page.timeStamp);
}

int unreadCountOf(const std::vector<StoredMessage>& messages) {
  return int(std::count_if(messages.begin(), messages.end(), [](const StoredMessage& m) { return m.unread; }));
}

}  // namespace

// ---- the badges' count without the box ----

void MessageBoxViewController::refreshUnreadCount() {
  if (!ExamplesOfobjects::getUserLogin()) return;
  Account::postRequestInfo(pullParameters(1), appConfig().getMsgBoxQuery(),
                           [userId = ExamplesOfobjects::getUserVQJUserID()](const Record& reply,
                                                                           const platform::net::Error& error) {
                             if (!showReply(ReplyOutcome::of(reply, error), nullptr, ReplyShows::quiet())) return;
                             // Another user may have logged in meanwhile: these messages are not theirs.
                             if (ExamplesOfobjects::getUserVQJUserID() != userId) return;
                             const MessagePage page = MessagePage::fromReply(reply);
                             storeNewMessages(page);
                             const auto stored = StoredMessage::listOf(appStore().readSqliteFile(messageTable(), 0));
                             if (!stored.empty()) ClassFactory::getInstance()->setNotReadNotice(unreadCountOf(stored));
                           });
}

// ---- creation and loading ----

MessageBoxViewController::MessageBoxViewController()
    : BasicViewController(kClassName),
      moreRow_(std::make_unique<PagedListMoreRow>()),
      waitOverlay_(std::make_unique<WaitOverlay>()) {
  outlets().bind("m_pMsgBoxTable", m_pMsgBoxTable);
  outlets().bind("m_pEmptyLab", m_pEmptyLab);
}

MessageBoxViewController::~MessageBoxViewController() = default;

void MessageBoxViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  // The interface file's note is written as its localisation key.
  usercenter::localizeTree(view());
  initNav();
  initList();
  addLoading();
  if (m_pMsgBoxTable) {
    auto self = sharedAs<MessageBoxViewController>();
    m_pMsgBoxTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    m_pMsgBoxTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  } else {
    platform::base::logWarning("MessageBoxViewController: the interface file gave no table");
  }
}

void MessageBoxViewController::initNav() {
  BasicViewController::initNav(platform::ui::localized("My Messages"));
  std::weak_ptr<MessageBoxViewController> weak = sharedAs<MessageBoxViewController>();
  navigationItem().setRightBarButtonItem(
      CustomView::rightBarButton(weak, platform::ui::localized("Clear"), Color::white(), nullptr, [weak] {
        if (auto self = weak.lock()) self->clearnAllMsg();
      }));
}

void MessageBoxViewController::addLoading() { moreRow_->reset(); }

// ---- appearing ----

void MessageBoxViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) {
    UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
    nav->setNavigationBarHidden(false, true);
  }
  // Push handling does not open the box again while it is in front.
  auto shared = ExamplesOfobjects::isCanCommit();
  shared->setM_pPushpage(sharedAs<ViewController>());
  shared->setM_iPushPage(1);
  getNotReadMsg();
}

void MessageBoxViewController::viewDidAppear(bool animated) {
  BasicViewController::viewDidAppear(animated);
  auto size = platform::ui::Application::shared().screenSize();
  if (m_pMsgBoxTable) m_pMsgBoxTable->setFrame({0, 0, size.width, size.height - 20 - 49});
}

void MessageBoxViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  if (m_pMsgBoxTable) m_pMsgBoxTable->setEditing(false);
  auto shared = ExamplesOfobjects::isCanCommit();
  shared->setM_pPushpage(nullptr);
  shared->setM_iPushPage(0);
}

// ---- the pull ----

void MessageBoxViewController::getNotReadMsg() { pull(moreRow_->requestCurrentPage()); }

void MessageBoxViewController::loadMore() { pull(moreRow_->requestNextPage()); }

void MessageBoxViewController::loadFinish(const MessagePage& page) {
  moreRow_->pageArrived(page.notices.size(), page.total);
}

void MessageBoxViewController::pull(std::optional<Ticket> ticket) {
  if (!ticket) return;  // a page is on its way already
  if (!ExamplesOfobjects::getUserLogin()) {
    // The server would only answer that the login has lapsed.
    moreRow_->rollBack(*ticket);
    showTextOnly(*this, AlertText::key("Please log in."));
    return;
  }
  showProgress();
  std::weak_ptr<MessageBoxViewController> weak = sharedAs<MessageBoxViewController>();
  Account::postRequestInfo(pullParameters(ticket->page), appConfig().getMsgBoxQuery(),
                           [weak, ticket = *ticket](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleReply(ticket, reply, error);
                           });
}

void MessageBoxViewController::handleReply(const Ticket& ticket, const Record& reply,
                                           const platform::net::Error& error) {
  hideProgress();
  if (moreRow_->beginReply(ticket, reply, error, sharedAs<ViewController>()) != PagedListMoreRow::Reply::Arrived)
    return;

  const MessagePage page = MessagePage::fromReply(reply);
  storeNewMessages(page);
  if (!page.notices.empty() || moreRow_->page() < 2) {
    reloadList();
    loadFinish(page);
  } else {
    // The page asked for again next time; until then the row says there is no more.
    moreRow_->noMoreRows(*this);
    moreRow_->close(PagedListMoreRow::kNoMoreText);
  }

  totalNum = listedCount();
  if (totalNum > 0) isDataRead();
  if (m_pMsgBoxTable) m_pMsgBoxTable->reloadData();
  showEmptyNote();
}

void MessageBoxViewController::reloadList() {
  messages_ = StoredMessage::listOf(appStore().readSqliteFile(messageTable(), 0));
  // Newest first by the message's own date, then by notice id: pages arrive
  // in any order (a later page holds older messages), the list does not.
  std::stable_sort(messages_.begin(), messages_.end(), isNewer);
  totalNum = listedCount();
}

bool MessageBoxViewController::isNewer(const StoredMessage& a, const StoredMessage& b) {
  if (a.createDate != b.createDate) return a.createDate > b.createDate;
  const std::string &idA = a.noticeId, &idB = b.noticeId;
  // Ids are numbers as text: the longer number is the larger one.
  if (idA.size() != idB.size()) return idA.size() > idB.size();
  return idA > idB;
}

int MessageBoxViewController::listedCount() const { return int(messages_.size()); }

const StoredMessage* MessageBoxViewController::messageAtRow(int row) const {
  if (row < 0 || row >= listedCount()) return nullptr;
  return &messages_[size_t(row)];
}

// ---- the unread count ----

void MessageBoxViewController::isDataRead() { storeUnreadCount(unreadCountOf(messages_)); }

void MessageBoxViewController::setNotReatNotice() {
  storeUnreadCount(std::max(ClassFactory::getInstance()->getNotReadNotice() - 1, 0));
}

void MessageBoxViewController::storeUnreadCount(int count) {
  // The home grid's and the left menu's badges show it.
  ClassFactory::getInstance()->setNotReadNotice(count);
}

// ---- opening a message ----

void MessageBoxViewController::updateReadData(int row) {
  const StoredMessage* message = messageAtRow(row);
  if (!message) return;
  // The store marks the notice of the current user only.
  appStore().insertVersionData(messageTable(), message->noticeId, "1");
  reloadList();
  if (m_pMsgBoxTable) m_pMsgBoxTable->reloadData();
}

void MessageBoxViewController::openMessage(int row) {
  updateReadData(row);
  isDataRead();
  if (const StoredMessage* message = messageAtRow(row)) followJump(*message);
}

void MessageBoxViewController::followJump(const StoredMessage& message) {
  switch (message.jumpCode) {
    case PushJump::kMessageBox:
      if (m_pMsgBoxTable) m_pMsgBoxTable->reloadData();
      break;
    case PushJump::kSecretary:
      if (auto page = ScreenRegistry::shared().create("SecretaryViewController"))
        if (auto nav = navigationController()) nav->pushViewController(page, true);
      break;
    case PushJump::kBusHome:
      if (isNoFunBus("101") == 0) {
        if (auto page = ScreenRegistry::shared().create("BusRootViewController"))
          if (auto nav = navigationController()) nav->pushViewController(page, true);
      } else {
        ExamplesOfobjects::showMessageAlert(AlertText::key(kMaintenanceText));
      }
      break;
    case PushJump::kWebAddress:
      // The address came from the server: the one outside-address rule decides.
      LocalCfg::goDownLoadPage(message.jumpValue);
      break;
    default:
      break;
  }
}

int MessageBoxViewController::isNoFunBus(const std::string& serverId) {
  auto state = appStore().getFileData(appConfig().getMainPageSqliteFile().value_or(""), serverId, 1);
  if (state == "A") return 0;
  if (state == "B") return 1;
  return 2;
}

// ---- deleting and clearing ----

void MessageBoxViewController::deleteReadMsg(int row) {
  const StoredMessage* message = messageAtRow(row);
  if (!message) return;
  appStore().deleteMessage(messageTable(), message->noticeId);
  messages_.erase(messages_.begin() + row);
  totalNum = listedCount();
  isDataRead();
}

void MessageBoxViewController::clearnAllMsg() {
  // Only the current user's messages go: other accounts on this device keep theirs.
  auto& store = appStore();
  const auto stored = StoredMessage::listOf(store.readSqliteFile(messageTable(), 0));
  store.deleteAllMessages(messageTable());
  reloadList();
  isDataRead();
  if (m_pMsgBoxTable) m_pMsgBoxTable->reloadData();
  showEmptyNote();
  // A box that had nothing to clear already says so at its centre: a second
  // "No messages yet." would only stand over the first.
  if (!stored.empty()) showTextOnly(*this, AlertText::key("All messages cleared."));
}

// ---- table ----

int MessageBoxViewController::numberOfRowsInSection(TableView&, int) {
  const int count = listedCount();
  return count == 0 ? 0 : count + 1;
}

std::shared_ptr<platform::ui::TableViewCell> MessageBoxViewController::cellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath) {
  const StoredMessage* message = messageAtRow(indexPath.row);
  if (!message) return moreRow_->cell();
  auto cell = std::dynamic_pointer_cast<MessageBoxCell>(
      table.dequeueReusableCellWithIdentifier(MessageBoxCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<MessageBoxCell>();
  cell->showMessage(*message, screenWidth());
  return cell;
}

double MessageBoxViewController::heightForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  const StoredMessage* message = messageAtRow(indexPath.row);
  if (!message) return table.rowHeight();
  return MessageBoxCell::layoutFor(*message, screenWidth()).height;
}

bool MessageBoxViewController::canEditRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  return messageAtRow(indexPath.row) != nullptr;
}

std::string MessageBoxViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) {
  return platform::ui::localized("Delete");
}

void MessageBoxViewController::commitEditingStyle(TableView& table, platform::ui::TableViewCellEditingStyle style,
                                                  const IndexPath& indexPath) {
  if (style != platform::ui::TableViewCellEditingStyle::Delete || !messageAtRow(indexPath.row)) return;
  deleteReadMsg(indexPath.row);
  // The last message takes the more row with it: the table then has no rows.
  if (listedCount() == 0)
    table.reloadData();
  else
    table.deleteRowsAtIndexPaths({indexPath}, platform::ui::TableViewRowAnimation::Fade);
  showEmptyNote();
}

void MessageBoxViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  if (indexPath.row < listedCount())
    openMessage(indexPath.row);
  else
    loadMore();
}

void MessageBoxViewController::scrollViewDidEndDragging(platform::ui::ScrollView& scrollView, bool) {
  if (PagedListMoreRow::isPulledPastEnd(scrollView)) loadMore();
}

// ---- overlays ----

void MessageBoxViewController::showProgress() { waitOverlay_->show(view()); }

void MessageBoxViewController::hideProgress() { waitOverlay_->hide(); }

void MessageBoxViewController::showEmptyNote() {
  if (m_pEmptyLab) m_pEmptyLab->setHidden(listedCount() > 0);
}

