/*
 * Drives the left side menu's table: four rows whose cells are built in code, with the unread
 * badge placed after the My Messages title. When a user is logged in, a tapped row opens its page
 * from kRowPages through the screen registry. Otherwise the tap pushes the login page and
 * remembers the row, and loginArrived opens that row when the login notice comes while the left
 * side is still open. Logout posts the server's logout method and, on success, forgets the login;
 * the kNoticeLoginOut observer then resets the name row, the badge and the button.
 */
#include "src/app/LeftViewController.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/base/notification_center.h"
#include "platform/device/usage_report.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/ui/badge_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/side_menu_deck.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/AppDelegate.h"
#include "src/app/AppValues.h"
#include "src/app/ConfigureSystem.h"
#include "src/app/HomeScreens.h"
#include "src/app/UICustommPagePush.h"

using platform::base::Color;
using platform::base::Record;
using platform::base::Rect;
using platform::ui::IndexPath;
using platform::ui::localized;
using platform::ui::TableView;
using platform::ui::TableViewCell;

namespace {

// What each row opens for a logged-in user.
constexpr const char* kRowPages[] = {"EditUserInforViewController", "MessageBoxViewController",
                                     "FavoriteViewController", "DailyItineraryViewController"};
// This index selects both the title and the kRowPages entry of the row that carries the badge.
constexpr int kMessagesRow = 1;
// Between the end of the My Messages title and the badge's container, as "我的消息" leaves it.
constexpr double kBadgeGap = 7;

// The badge's container just after the row's title, never left of where the
// factory made it: a longer title ("My Messages") takes it along, so that the
// count does not cover the title.
void placeBadgeAfter(const platform::ui::Label& title, platform::ui::View& container) {
  // The title's right edge comes from its fitted text width, not from the label's fixed 150-point
  // frame.
  const double titleEnd = title.frame().x() + title.sizeThatFits({0, 0}).width;
  const Rect frame = container.frame();
  // On whole points, as the factory places it.
  container.setFrame({std::max(ClassFactory::kPersonBadgeX, std::round(titleEnd + kBadgeGap)), frame.y(), frame.width(),
                      frame.height()});
}

}  // namespace

LeftViewController::LeftViewController()
    : ViewController("LeftViewController"), waitOverlay_(std::make_unique<WaitOverlay>()) {
  // The home view classes are registered here, before any view of this menu loads.
  registerHomeViewClasses();
  outlets().bind("personTable", personTable);
  outlets().bind("m_pDeleteBtn", m_pDeleteBtn);
  // The interface file's button action reaches clickCancellation under this name.
  actions().add("clickCancellation", [this](platform::ui::Object&) { clickCancellation(); });
}

// ---- loading and appearing

void LeftViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // Row 0's "Login" title is shown only while nobody is logged in; cellForRowAtIndexPath puts the
  // user's name there otherwise.
  m_pTitleAry = {localized("Login"), localized("My Messages"), localized("My Favourites"), localized("Daily schedule")};
  if (m_pDeleteBtn) m_pDeleteBtn->setTitle(localized("Logout"), platform::ui::ControlState::Normal);
  // The badge views are fetched before initList, so the first reload can attach them.
  notReadNoticeBadge();
  initList();
  std::weak_ptr<LeftViewController> weak = sharedAs<LeftViewController>();
  // Both observers hold the menu weakly, and a menu that has been released ignores the notice.
  platform::base::NotificationCenter::defaultCenter().addObserver(
      kNoticeLoginOut,
      [weak](const platform::base::Notification&) {
        if (auto self = weak.lock()) self->loginEnded();
      },
      weak);
  platform::base::NotificationCenter::defaultCenter().addObserver(
      kNoticeLoginSuccess,
      [weak](const platform::base::Notification&) {
        if (auto self = weak.lock()) self->loginArrived();
      },
      weak);
}

void LeftViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // Each appearance refreshes the unread count, refits the frame and reloads the table, so the
  // name row shows the current login.
  restNoticeNum();
  view()->setFrame(ConfigureSystem::setViewFram(*this));
  if (personTable) personTable->reloadData();
  // This is paired with endLogPageView in viewWillDisappear under the same page name.
  platform::device::UsageReport::beginLogPageView(kPageName);
}

void LeftViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  platform::device::UsageReport::endLogPageView(kPageName);
}

std::shared_ptr<platform::ui::SideMenuDeck> LeftViewController::deck() const {
  if (auto deck = platform::ui::SideMenuDeck::deckOf(*this)) return deck;
  // Falls back to the main delegate's main view when the menu is not inside a deck.
  auto delegate = ExamplesOfobjects::getMainDelegate();
  return delegate ? delegate->getMainView() : nullptr;
}

void LeftViewController::initList() {
  if (!personTable) return;
  auto menuDeck = deck();
  const double ledge = menuDeck ? menuDeck->leftLedge() : 0;
  const double rows = double(m_pTitleAry.size());
  // The width leaves out the left ledge. The height is rows times 44 plus 20, which is 196 for
  // four rows.
  personTable->setFrame({10, 80, view()->frame().width() - ledge - 10, rows * kRowHeight + 20});
  personTable->setBackgroundColor(Color::clear());
  personTable->setSeparatorStyle(platform::ui::TableViewCellSeparatorStyle::None);
  std::weak_ptr<LeftViewController> weak = sharedAs<LeftViewController>();
  // The menu becomes both the data source and the delegate of the table.
  personTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(weak.lock()));
  personTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(weak.lock()));
}

void LeftViewController::notReadNoticeBadge() {
  auto factory = ClassFactory::getInstance();
  // The factory's badge views are shared here; only the container is added to a cell.
  m_pTempBadgeView = factory->getPersonView();
  m_pBadgeView = factory->getPersonBadgeView();
}

// The menu shows what the home badge shows: the count of a logged-in user, if any.
void LeftViewController::restNoticeNum() { ClassFactory::getInstance()->showNotReadNotice(); }

void LeftViewController::addDeleteCtrl() {
  // Without the table, the button is placed as if below a default four-row table: 80 + 196 + 25
  // puts its top at y 301.
  const Rect table = personTable ? personTable->frame() : Rect{10, 80, 0, 196};
  auto button = platform::ui::Button::create(platform::ui::ButtonType::Custom);
  button->setFrame({35, table.y() + table.height() + 25, 200, 40});
  button->setTitle(localized("Logout"), platform::ui::ControlState::Normal);
  button->setBackgroundColor(Color::rgba(238, 84, 59));
  LocalCfg::changeCtrl(button, 5, 230 / 255.f, 88 / 255.f, 87 / 255.f, 1);
  button->setFont(platform::render::Font::system(18));
  button->setTitleColor(Color::white(), platform::ui::ControlState::Normal);
  std::weak_ptr<LeftViewController> weak = sharedAs<LeftViewController>();
  button->addTarget(
      weak,
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->clickCancellation();
      },
      platform::ui::ControlEvent::TouchUpInside);
  view()->addSubview(button);
  // This replaces the outlet, so cellForRowAtIndexPath shows and hides this button instead.
  m_pDeleteBtn = button;
}

// ---- rows

int LeftViewController::numberOfRowsInSection(TableView&, int) { return int(m_pTitleAry.size()); }

double LeftViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

std::shared_ptr<TableViewCell> LeftViewController::cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  // The icon (tag 1112) and the title (tag 1111) are added only to new cells; on reuse, only the
  // image and the text change.
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Default, kCellIdentifier);
    cell->setBackgroundColor(Color::clear());
    cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    auto content = cell->contentView();
    auto icon = std::make_shared<platform::ui::ImageView>();
    // The 25-point icon is centred in the 44-point row: (44 − 25) / 2 = 9.5.
    icon->setFrame({10, (kRowHeight - 25) / 2, 25, 25});
    icon->setTag(kRowTitleTag + 1);
    content->addSubview(icon);
    auto label = std::make_shared<platform::ui::Label>();
    label->setFrame({40, 0, 150, kRowHeight});
    label->setTextAlignment(platform::render::TextAlignment::Left);
    label->setBackgroundColor(Color::clear());
    label->setFont(platform::render::Font::system(17));
    label->setTextColor(Color::white());
    label->setTag(kRowTitleTag);
    content->addSubview(label);
  }
  const int row = indexPath.row;
  if (auto icon =
          std::dynamic_pointer_cast<platform::ui::ImageView>(cell->contentView()->viewWithTag(kRowTitleTag + 1)))
    icon->setImage(platform::render::imageNamed("right_icon" + std::to_string(row)));
  // The badge container follows the My Messages row, whichever cell shows it.
  if (row == kMessagesRow && m_pTempBadgeView) cell->contentView()->addSubview(m_pTempBadgeView);

  auto label = std::dynamic_pointer_cast<platform::ui::Label>(cell->contentView()->viewWithTag(kRowTitleTag));
  // A cell without the title label keeps whatever it showed before.
  if (!label) return cell;
  if (row != 0) {
    label->setText(m_pTitleAry.at(size_t(row)));
    if (row == kMessagesRow && m_pTempBadgeView) placeBadgeAfter(*label, *m_pTempBadgeView);
  } else if (ExamplesOfobjects::getUserLogin()) {
    label->setText(ExamplesOfobjects::getUserLoginName().value_or(""));
    if (m_pDeleteBtn) m_pDeleteBtn->setHidden(false);
  } else {
    label->setText(m_pTitleAry.front());
    if (m_pDeleteBtn) m_pDeleteBtn->setHidden(true);
  }
  return cell;
}

void LeftViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  // While nobody is logged in, every row leads to the login page.
  if (!ExamplesOfobjects::getUserLogin()) {
    // The row asked for opens once the login is done; the name row asked for the login itself.
    rowAfterLogin_ = indexPath.row > 0 ? std::optional<int>(indexPath.row) : std::nullopt;
    ExamplesOfobjects::pushToLoginPage(sharedAs<ViewController>());
    return;
  }
  openRow(indexPath.row);
}

void LeftViewController::openRow(int row) {
  // A row outside kRowPages opens nothing.
  if (row < 0 || row >= int(std::size(kRowPages))) return;
  // The page is made by class name and handed, together with the deck, to pushLeftPage.
  UICustommPagePush::pushLeftPage(ScreenRegistry::shared().create(kRowPages[row]), deck());
}

void LeftViewController::loginArrived() {
  // The pending row is taken and cleared whichever branch follows.
  const auto row = std::exchange(rowAfterLogin_, std::nullopt);
  // Only a login made from this menu, still open: a login page given up
  // and a later login elsewhere open nothing here.
  auto menus = deck();
  if (!row || !ExamplesOfobjects::getUserLogin() || !menus || menus->isSideClosed(platform::ui::DeckSide::Left))
    return;
  openRow(*row);
}

// ---- logout

void LeftViewController::clickCancellation() {
  // With nobody logged in, the button only shows a prompt.
  if (!ExamplesOfobjects::getUserLogin()) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("Please log in."));
    return;
  }
  loginOut();
}

void LeftViewController::loginOut() {
  // The wait overlay covers the menu until didLogOut hides it.
  m_pProgressHUD().show(view());
  auto method = appConfig().getUserLoginOut();
  // The server knows the user by the session cookie: no parameters.
  std::weak_ptr<LeftViewController> weak = sharedAs<LeftViewController>();
  Account::postRequestInfo(Record::object(), method, [weak](const Record& reply, const platform::net::Error&) {
    // didLogOut judges the reply alone; the error is not passed on.
    if (auto self = weak.lock()) self->didLogOut(reply);
  });
}

void LeftViewController::didLogOut(const Record& reply) {
  // The overlay is hidden before any alert appears.
  m_pProgressHUD().hide();
  // A lapsed or a refused reply shows the server's refusal text, and an empty one shows the
  // network alert.
  const auto refused =
      ReplyShow::run([&reply] { ExamplesOfobjects::showMessageAlert(AlertText::fromServer(logoutRefusalOf(reply))); });
  // Only a reply that showReply lets through reaches the step that forgets the login.
  if (!showReply(ReplyOutcome::of(reply, {}), nullptr,
                 {.empty = ReplyShow::networkAlert(), .lapsed = refused, .refused = refused}))
    return;
  // The menu and the home follow through the notice, as they do when a login lapses.
  ExamplesOfobjects::forgetLoginOnThisDevice();
}

void LeftViewController::loginEnded() {
  // This runs from the kNoticeLoginOut observer, so the count, the button and the name row follow
  // the logout.
  restNoticeNum();
  if (m_pDeleteBtn) m_pDeleteBtn->setHidden(true);
  if (personTable) personTable->reloadData();
}
