/*
 * Shows the traffic alerts as white cards in a table loaded from the interface file, one page at a
 * time. viewDidLoad makes this controller the table's data source and delegate. It attaches a top
 * and a bottom PullRefreshView whose actions call refreshAlerts and loadMoreAlerts, then starts
 * the header so the first page loads without a drag. Each pull takes a numbered ticket from
 * driving::AlertPaging, and request posts it. handleReply checks that the ticket still counts
 * before it appends alerts or rolls the page back, and finishReply reloads the table and rests
 * both pull views.
 */
#include "src/driving/TrafficAlertsViewController.h"

#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/render/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/Widgets/PullRefreshView.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Color;
using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::TableView;

namespace {

// makeCell builds cells with this identifier and cellForRowAtIndexPath dequeues with it; if the
// two ever differ, no cell is reused and every row builds a new card.
constexpr const char* kCellIdentifier = "TrafficAlertCell";
// The views of a card, found again by tag when the cell is reused.
constexpr int kCardTag = 100, kBadgeTag = 101, kTimeTag = 102, kTextTag = 103;

// Must stay at the 17 points given to the text label in makeCell, or the measured height and the
// drawn text wrap differently.
platform::render::Font textFont() { return platform::render::Font::system(17); }

// The label starts with no frame and no text; cellForRowAtIndexPath sets both on each use and
// finds the label again by this tag.
std::shared_ptr<platform::ui::Label> label(int tag, double size, Color colour, platform::render::TextAlignment align) {
  auto l = makeLabel({}, platform::render::Font::system(size), colour, "", align);
  l->setTag(tag);
  return l;
}

// The cell and its content view are clear, so the page's grey shows in the margins around the
// white, bordered card. The three labels are children of the card, not of the content view, so
// they must be looked up on the card.
std::shared_ptr<platform::ui::TableViewCell> makeCell() {
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, kCellIdentifier);
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  cell->setBackgroundColor(Color::clear());
  cell->contentView()->setBackgroundColor(Color::clear());
  auto card = std::make_shared<platform::ui::View>();
  card->setTag(kCardTag);
  card->setBackgroundColor(Color::white());
  card->setCornerRadius(3);
  card->setBorderWidth(1);
  card->setBorderColor(Color::rgba(226, 225, 226));
  auto badge = label(kBadgeTag, 15, Color::white(), platform::render::TextAlignment::Center);
  auto time = label(kTimeTag, 15, Color::rgba(132, 132, 132), platform::render::TextAlignment::Right);
  auto text = label(kTextTag, 17, Color::black(), platform::render::TextAlignment::Left);
  // Zero lines lets the alert text wrap over as many lines as its frame height, measured per row,
  // allows.
  text->setNumberOfLines(0);
  card->addSubview(badge);
  card->addSubview(time);
  card->addSubview(text);
  cell->contentView()->addSubview(card);
  return cell;
}

// Yields null when no subview has the tag or it is not a T; every caller tests the result before
// use.
template <class T>
std::shared_ptr<T> tagged(platform::ui::View& in, int tag) {
  return std::dynamic_pointer_cast<T>(in.viewWithTag(tag));
}

}  // namespace

// ---- creation and loading ----

TrafficAlertsViewController::TrafficAlertsViewController() : BasicViewController(kClassName) {
  // Binds the table by its name in the interface file; if nothing matches, the pointer stays null
  // and viewDidLoad stops after the navigation bar.
  outlets().bind("m_pMainTable", m_pMainTable);
}

TrafficAlertsViewController::~TrafficAlertsViewController() = default;

void TrafficAlertsViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(Color::rgba(241, 241, 241));
  initNav(platform::ui::localized("Traffic alerts"));
  if (!m_pMainTable) {
    platform::base::logWarning("TrafficAlertsViewController: the interface file gave no table");
    return;
  }
  auto self = sharedAs<TrafficAlertsViewController>();
  m_pMainTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
  m_pMainTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  // The pull views belong to this screen, so their actions hold it weakly; a pull that fires after
  // the screen is gone does nothing.
  std::weak_ptr<TrafficAlertsViewController> weak = self;
  header_ = std::make_shared<PullRefreshView>(PullRefreshView::Edge::Top, [weak] {
    if (auto screen = weak.lock()) screen->refreshAlerts();
  });
  footer_ = std::make_shared<PullRefreshView>(PullRefreshView::Edge::Bottom, [weak] {
    if (auto screen = weak.lock()) screen->loadMoreAlerts();
  });
  header_->attachTo(m_pMainTable);
  footer_->attachTo(m_pMainTable);
  // The header calls its action when it starts, so refreshAlerts runs with the header already
  // refreshing and requests page 1.
  header_->beginRefreshing();
}

// ---- pulling ----

void TrafficAlertsViewController::refreshAlerts() {
  // Asked by code: the header shows itself refreshing and calls back here.
  if (header_ && !header_->isRefreshing()) {
    // The header's action re-enters refreshAlerts with isRefreshing now true and falls through to
    // the request, so the spinner and the request start together.
    header_->beginRefreshing();
    return;
  }
  // A pull up that is out gives way: its reply will be dropped.
  if (footer_) footer_->endRefreshing();
  // refresh resets the tickets, so a reply still out fails accept and is dropped. The old rows are
  // cleared and the table redrawn before page 1 is asked for, so they do not show while it loads.
  const auto page = paging_.refresh();
  m_pGovernmentAry.clear();
  if (m_pMainTable) m_pMainTable->reloadData();
  request(page);
}

// more() returns no ticket while any request is out; otherwise it asks for the page after the
// current one, e.g. page 3 after page 2 loaded.
void TrafficAlertsViewController::loadMoreAlerts() {
  auto page = paging_.more();
  if (!page) {
    // A request is out: this pull asks nothing. Behind a pull down the footer
    // rests again; its own request ends it when it comes back.
    if (footer_ && header_ && header_->isRefreshing()) footer_->endRefreshing();
    return;
  }
  request(*page);
}

// The reply closure copies the ticket, so handleReply can tell which pull the reply answers, and
// it holds the screen weakly, so a closed screen ignores the reply. For page 3 the parameters are
// pageIndex "3" and pageSize "10".
void TrafficAlertsViewController::request(const driving::AlertPaging::Request& page) {
  // Exactly the two paging parameters: the alerts are the same for everyone.
  Record parameters = {{"pageIndex", std::to_string(page.page)}, {"pageSize", kPageSize}};
  std::weak_ptr<TrafficAlertsViewController> weak = sharedAs<TrafficAlertsViewController>();
  Account::postRequestInfo(parameters, appConfig().getTrafficAlertsQuery(),
                           [weak, page](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleReply(page, reply, error);
                           });
}

// accept comes first: a stale ticket returns before the list or the pull views are touched, so a
// pull down that started later keeps its spinner.
void TrafficAlertsViewController::handleReply(const driving::AlertPaging::Request& page, const Record& reply,
                                              const platform::net::Error& error) {
  if (!paging_.accept(page)) return;  // superseded by a later pull down
  // No answer at all (a cancelled request too) is a lost connection; a refusal has no more alerts.
  const auto lost = ReplyShow::networkAlert(Account::NetworkAlert::ConnectionLost);
  const auto noMore = ReplyShow::toast(AlertText::key("No more."));
  if (showReply(ReplyOutcome::of(reply, error), sharedAs<platform::ui::ViewController>(),
                {.cancelled = lost, .failed = lost, .empty = lost, .lapsed = noMore, .refused = noMore})) {
    // The alerts are appended, not replacing the list: page 1 lands on the list refreshAlerts
    // emptied, and each later page extends it.
    for (auto& alert : driving::alertsOnPage(reply)) m_pGovernmentAry.push_back(std::move(alert));
  } else {
    // If page 3 failed, the page goes back to 2, so the next pull up asks for page 3 again.
    paging_.rollBack();
  }
  finishReply();
}

// Rests both pull views whichever one started the request, since accept has already marked nothing
// as out. The reload shows the appended rows, or the unchanged list after a failure.
void TrafficAlertsViewController::finishReply() {
  if (m_pMainTable) m_pMainTable->reloadData();
  if (header_) header_->endRefreshing();
  if (footer_) footer_->endRefreshing();
}

// ---- table ----

int TrafficAlertsViewController::numberOfRowsInSection(TableView&, int) { return int(m_pGovernmentAry.size()); }

// Measured at the text label's own width (the card is 20 narrower than the screen and the label
// sits 10 inside each side of it), so the wrap matches what the label draws.
double TrafficAlertsViewController::textHeight(const std::string& text) {
  return platform::render::measureText(text, textFont(), screenWidth() - 40).height;
}

// A row index outside the list gets height 0. Example: text measuring 40 gives 105, which is a
// 5-point gap above a card 40 + 55 = 95 tall and 5 points below it.
double TrafficAlertsViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  if (indexPath.row < 0 || size_t(indexPath.row) >= m_pGovernmentAry.size()) return 0;
  return driving::alertRowHeight(textHeight(m_pGovernmentAry[size_t(indexPath.row)].content));
}

double TrafficAlertsViewController::heightForHeaderInSection(TableView&, int) { return 10; }

// A clear 10-point gap above the list, matching heightForHeaderInSection, through which the grey
// page shows.
std::shared_ptr<platform::ui::View> TrafficAlertsViewController::viewForHeaderInSection(TableView&, int) {
  auto gap = std::make_shared<platform::ui::View>();
  gap->setFrame({0, 0, screenWidth(), 10});
  gap->setBackgroundColor(Color::clear());
  return gap;
}

// A reused cell keeps the frames and text of its last alert, so each label's frame and text is set
// on every call. An out-of-range row gets the card as it stands.
std::shared_ptr<platform::ui::TableViewCell> TrafficAlertsViewController::cellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = makeCell();
  if (indexPath.row < 0 || size_t(indexPath.row) >= m_pGovernmentAry.size()) return cell;
  const driving::TrafficAlert& alert = m_pGovernmentAry[size_t(indexPath.row)];
  const double width = screenWidth();
  const std::string& content = alert.content;
  const double height = textHeight(content);
  auto card = cell->contentView()->viewWithTag(kCardTag);
  // Example on a 375-wide screen with text 40 high: card (10, 5, 355, 95); badge (10, 10, 90, 30);
  // time from x 100, 235 wide and right-aligned, ending 20 inside the card; text at y 50, 335
  // wide.
  card->setFrame({10, 5, width - 20, height + 55});
  if (auto badge = tagged<platform::ui::Label>(*card, kBadgeTag)) {
    badge->setFrame({10, 10, 90, 30});
    badge->setText(alert.type);
    // Grey when the alert carries no colour; otherwise the colour is parsed from its hex string.
    badge->setBackgroundColor(driving::alertBadgeColour(alert));
  }
  if (auto time = tagged<platform::ui::Label>(*card, kTimeTag)) {
    time->setFrame({100, 5, width - 140, 40});
    time->setText(alert.updated);
  }
  if (auto text = tagged<platform::ui::Label>(*card, kTextTag)) {
    text->setFrame({10, 50, width - 40, height});
    text->setText(content);
  }
  return cell;
}

// The table reports scrolling to its delegate, this controller; each event is passed on unchanged
// to the header and then the footer.
void TrafficAlertsViewController::scrollViewDidScroll(platform::ui::ScrollView& scrollView) {
  if (header_) header_->scrollViewDidScroll(scrollView);
  if (footer_) footer_->scrollViewDidScroll(scrollView);
}

// targetContentOffset is passed by reference, so either pull view may change where the scroll
// comes to rest, and the footer sees any change the header made.
void TrafficAlertsViewController::scrollViewWillEndDragging(platform::ui::ScrollView& scrollView, platform::base::Point,
                                                            platform::base::Point& targetContentOffset) {
  if (header_) header_->scrollViewWillEndDragging(scrollView, targetContentOffset);
  if (footer_) footer_->scrollViewWillEndDragging(scrollView, targetContentOffset);
}

void TrafficAlertsViewController::scrollViewDidEndDragging(platform::ui::ScrollView& scrollView, bool) {
  if (header_) header_->scrollViewDidEndDragging(scrollView);
  if (footer_) footer_->scrollViewDidEndDragging(scrollView);
}
