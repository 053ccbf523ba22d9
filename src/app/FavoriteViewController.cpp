/*
 * Runs the "My Favourites" screen: three tabs, each with its own list of favourites, paged in from
 * the user server and shown through one table. The tab strip calls targetOptionEvent, which
 * cancels requests and calls reloadShownTab. That clears the list and asks for the first page
 * through requestPage, whose reply goes to handleListReply and counts only while its ticket is
 * still current with moreRow_. The table reads the shown tab's list through onList and puts
 * moreRow_'s cell after the favourites. A row's buttons reach settingLocation, which either sends
 * a delete (sendDelete, then handleDeleteReply) or opens the place's feature screen.
 */
#include "src/app/FavoriteViewController.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/base/log.h"
#include "platform/base/record_reader.h"
#include "platform/device/usage_report.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/Utility/Customm/Widgets/CommSelectOption.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/ToolkitScreenServices.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/roles/FavoritePlaceTarget.h"

using platform::base::Color;
using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::TableView;

namespace reader = platform::base::read;

namespace {

// The key of each tab's favourite identity, sent with its delete.
const char* identityKey(FavoriteCell::Tab tab) {
  // The key names the delete body's only member, so a bus stop's delete is {"coltStaId":
  // identity}.
  switch (tab) {
    case FavoriteCell::Tab::BusStops:
      return FavoriteStop::kIdentityKey;
    case FavoriteCell::Tab::Places:
      return FavoritePlace::kIdentityKey;
    case FavoriteCell::Tab::Roads:
      return FavoriteRoad::kIdentityKey;
  }
  // Reached only by a value outside the three tabs.
  return "";
}

// Adds a page's favourites to the list; how many it added.
template <typename Favorite>
std::size_t appendPage(std::vector<Favorite>& list, const Record& reply) {
  // Returns 0 when the page held no readable favourite, which handleListReply takes as the end of
  // the list.
  auto page = favoritesOnPage<Favorite>(reply);
  list.insert(list.end(), page.begin(), page.end());
  return page.size();
}

// What a page says of the list's end: the rows it held (readable or not) and
// the server's count of the whole list, when it gives one.
struct PageExtent {
  // Counts every row, readable or not, so a page whose rows fromRecord turned down still counts as
  // full: ten rows of which two are unreadable count as ten, not eight.
  std::size_t rows = 0;
  std::optional<std::int64_t> total;
};

PageExtent extentOf(const Record& reply) {
  PageExtent extent;
  // A throw keeps what was already counted: the rows seen before it stay and total stays unset.
  try {
    const Record* grid = reader::member(reply, "dataGridData");
    if (!grid || !grid->is_object()) return extent;
    reader::forEach(*grid, "rows", false, [&](const Record&) { ++extent.rows; });
    if (reader::member(*grid, "total")) extent.total = reader::whole(*grid, "total");
  } catch (const reader::Malformed&) {
    // A total that is no number says nothing: the length of the page decides alone.
  }
  // A negative total is dropped, so -1 leaves the last-page decision to the row count alone.
  if (extent.total && *extent.total < 0) extent.total.reset();
  return extent;
}

// The more row's text once a tab's list has no more: the roads keep their own words.
const char* noMoreText(FavoriteCell::Tab tab) {
  return tab == FavoriteCell::Tab::Roads ? FavoriteViewController::kNoMoreFavourites : PagedListMoreRow::kNoMoreText;
}

template <typename Favorite>
void eraseFirst(std::vector<Favorite>& list, const std::string& identity) {
  // Only the first favourite with that identity is removed; if a list holds it twice, one row
  // stays.
  auto found = std::find_if(list.begin(), list.end(), [&](const Favorite& f) { return f.identity == identity; });
  if (found != list.end()) list.erase(found);
}

}  // namespace

template <typename Self, typename Visit>
decltype(auto) FavoriteViewController::onList(Self& self, Tab tab, Visit visit) {
  // Any tab value, even one outside the enum, reaches exactly one list: Roads and anything else
  // fall through to roads_. Every path therefore returns visit's result, and all three lists share
  // one generic lambda, so decltype(auto) gets one type.
  switch (tab) {
    case Tab::BusStops:
      return visit(self.stops_);
    case Tab::Places:
      return visit(self.places_);
    case Tab::Roads:
      break;
  }
  return visit(self.roads_);
}

// ---- creation and loading ----

FavoriteViewController::FavoriteViewController()
    : BasicViewController(kClassName),
      moreRow_(std::make_unique<PagedListMoreRow>()),
      waitOverlay_(std::make_unique<WaitOverlay>()) {
  // Binds the table named in the interface file to m_pFavoriteTable; viewDidLoad warns when it
  // stays null.
  outlets().bind("m_pFavoriteTable", m_pFavoriteTable);
}

FavoriteViewController::~FavoriteViewController() = default;

void FavoriteViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  initNav();
  addSelectCtrl();
  initList();
  addLoading();
  // Without a table the screen still gets its tabs and indicator but shows no list; every later
  // use of m_pFavoriteTable checks for null.
  if (m_pFavoriteTable) {
    auto self = sharedAs<FavoriteViewController>();
    m_pFavoriteTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    m_pFavoriteTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  } else {
    platform::base::logWarning("FavoriteViewController: the interface file gave no table");
  }
}

void FavoriteViewController::initNav() { BasicViewController::initNav(platform::ui::localized("My Favourites")); }

void FavoriteViewController::addSelectCtrl() {
  std::weak_ptr<FavoriteViewController> weak = sharedAs<FavoriteViewController>();
  // The action is registered under a name before the strip exists, and setPSel later names it. The
  // strip's selectedText is the tab index as text. The weak capture means the registered action
  // does not keep the screen alive.
  actions().add("targetOptionEvent", [weak](platform::ui::Object& sender) {
    auto self = weak.lock();
    auto* strip = dynamic_cast<CommSelectOption*>(&sender);
    if (self && strip) self->targetOptionEvent(strip->selectedText());
  });
  using platform::ui::localized;
  // The three titles are in the Tab enum's order, so the strip's index is the tab's value.
  m_pCommSelectOption = CommSelectOption::initWihtUI(sharedAs<ViewController>(), 0,
                                                     {localized("公交站点"), localized("地点"), localized("路段")}, 5);
  m_pCommSelectOption->setPSender(std::static_pointer_cast<platform::ui::NibOwner>(sharedAs<ViewController>()));
  m_pCommSelectOption->setPSel("targetOptionEvent");
}

void FavoriteViewController::addLoading() {
  const auto bounds = view()->bounds();
  // The left edge sits at the view's horizontal centre and the top half way down the view less 44:
  // a 320×480 view puts the 20×20 indicator at (160, 218).
  actIndicator = platform::ui::makeView<platform::ui::ActivityIndicator>(
      platform::base::Rect{bounds.size.width / 2, (bounds.size.height - 44) / 2, 20, 20},
      platform::ui::ActivityIndicatorStyle::Gray);
  view()->addSubview(actIndicator);
  // The indicator starts stopped; reloadShownTab starts it, and a list reply or a refused request
  // stops it.
  actIndicator->stopAnimating();
  moreRow_->reset();
}

// ---- appearing and leaving ----

void FavoriteViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) {
    UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
    nav->setNavigationBarHidden(false, true);
  }
  // Once a place has been asked to open its feature, coming back keeps the
  // lists as they were; until then every appearance starts the shown tab afresh.
  if (m_iMarkInitData == 0) reloadShownTab();
  platform::device::UsageReport::beginLogPageView(kPageName);
}

void FavoriteViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  platform::device::UsageReport::endLogPageView(kPageName);
}

// ---- tabs and list requests ----

void FavoriteViewController::targetOptionEvent(const std::string& index) {
  // atoi gives 0 for text that is not a number, so "abc" selects bus stops; "3" or "-1" is out of
  // range and changes nothing.
  const int tab = std::atoi(index.c_str());
  if (tab < 0 || tab > 2) return;
  m_pTagMark = tab;
  // A page or a delete of the tab left behind must not land in this one.
  Account::cancelNetWork();
  reloadShownTab();
}

void FavoriteViewController::reloadShownTab() {
  // Only the shown tab's list is cleared; the other tabs keep theirs until they are shown again.
  onList(*this, shownTab(), [](auto& list) { list.clear(); });
  selectIndex.reset();
  // totalNum at 0 keeps the more row out of the table until a page adds favourites.
  totalNum = 0;
  moreRow_->reset();
  if (m_pFavoriteTable) {
    m_pFavoriteTable->reloadData();
    // Each tab starts at its top: the last tab's offset would show this one's
    // rows half way down, over blank space.
    m_pFavoriteTable->setContentOffset({0, 0}, false);
  }
  if (actIndicator) actIndicator->startAnimating();
  // Each tab's own request method, all going through requestPage at the more row's current page.
  switch (shownTab()) {
    case Tab::BusStops:
      getBusCollection();
      break;
    case Tab::Places:
      inquiryFavLocation();
      break;
    case Tab::Roads:
      getFavRoadInquary();
      break;
  }
}

void FavoriteViewController::getBusCollection() { requestPage(Tab::BusStops, moreRow_->requestCurrentPage()); }
void FavoriteViewController::inquiryFavLocation() { requestPage(Tab::Places, moreRow_->requestCurrentPage()); }
void FavoriteViewController::getFavRoadInquary() { requestPage(Tab::Roads, moreRow_->requestCurrentPage()); }

// requestNextPage gives no ticket while a page is out or the list is closed, and requestPage then
// does nothing.
void FavoriteViewController::loadMore() { requestPage(shownTab(), moreRow_->requestNextPage()); }

void FavoriteViewController::loadFinish(const std::string& key) {
  // Either no-more text closes the row; any other key, such as kIdleText, only changes its text.
  if (key == kNoMoreFavourites || key == PagedListMoreRow::kNoMoreText)
    moreRow_->close(key);
  else
    moreRow_->setText(key);
}

void FavoriteViewController::requestPage(Tab tab, std::optional<Ticket> ticket) {
  if (!ticket) return;  // a page is on its way, or the list is closed
  if (!ExamplesOfobjects::getUserLogin()) {
    // The lists are the session user's: there is nobody to ask for.
    if (actIndicator) actIndicator->stopAnimating();
    // The ticket is rolled back so the same page is asked for next time rather than skipped.
    moreRow_->rollBack(*ticket);
    showTextOnly(*this, AlertText::key("Please log in."));
    return;
  }
  auto& cfg = appConfig();
  // The page goes as text and the page size as the more row's kRowsPerPage, so the third page is
  // asked for as {"page": "3", "rows": kRowsPerPage}.
  Record parameters = {{"page", std::to_string(ticket->page)}, {"rows", PagedListMoreRow::kRowsPerPage}};
  std::optional<std::string> method;
  switch (tab) {
    case Tab::BusStops:
      method = cfg.getBusStationCollectionQuery();
      break;
    case Tab::Places:
      method = cfg.getWebServiceQuery();
      break;
    case Tab::Roads:
      // Only the road query also sends the user's id.
      parameters["pubuserid"] = ExamplesOfobjects::getUserVQJUserID();
      method = cfg.getRoadQuery();
      break;
  }
  std::weak_ptr<FavoriteViewController> weak = sharedAs<FavoriteViewController>();
  // The reply carries the tab and the ticket it was asked with, so handleListReply can tell
  // whether it is still wanted. The weak pointer drops replies for a screen that is gone.
  Account::postRequestInfo(parameters, method,
                           [weak, tab, ticket = *ticket](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleListReply(tab, ticket, reply, error);
                           });
}

void FavoriteViewController::handleListReply(Tab tab, const Ticket& ticket, const Record& reply,
                                             const platform::net::Error& error) {
  // A reply for the list before a tab switch or a fresh start: that list is gone.
  if (!moreRow_->isCurrent(ticket)) return;
  if (actIndicator) actIndicator->stopAnimating();
  // Only a reply that moreRow_ marks as Arrived touches the lists, but the table is reloaded at
  // the end in every case.
  if (moreRow_->beginReply(ticket, reply, error, sharedAs<ViewController>()) == PagedListMoreRow::Reply::Arrived) {
    // A good page with favourites adds them. A good page with none ends the list, roads with their
    // own words and the other tabs with none given. A bad reply ends a list that already has rows,
    // and on an empty list rolls the page back and alerts.
    if (ReplyOutcome::of(reply, error, "json").ok()) {
      const std::size_t added = onList(*this, tab, [&](auto& list) { return appendPage(list, reply); });
      if (added != 0) {
        // totalNum follows the list's length, not the server's total; within this class it only
        // decides whether the more row is shown.
        totalNum = int(count(tab));
        // Once the server has said this page is the last, the row says so
        // instead of inviting a load that can only come back empty.
        const PageExtent extent = extentOf(reply);
        loadFinish(moreRow_->isLastPage(extent.rows, extent.total) ? noMoreText(tab) : PagedListMoreRow::kIdleText);
      } else {
        moreRow_->noMoreRows(*this, tab == Tab::Roads ? kNoMoreFavourites : "");
      }
    } else if (count(tab) != 0) {
      moreRow_->noMoreRows(*this, kNoMoreFavourites);
    } else {
      moreRow_->rollBack(ticket);
      ExamplesOfobjects::showMessageAlert(AlertText::key("No roads saved as favourites."));
    }
  }
  if (m_pFavoriteTable) m_pFavoriteTable->reloadData();
}

// ---- rows ----

std::size_t FavoriteViewController::count(Tab tab) const {
  return onList(*this, tab, [](const auto& list) { return list.size(); });
}

std::string FavoriteViewController::identityAt(Tab tab, std::size_t row) const {
  // A row past the end gives "", which sendDelete turns down.
  return onList(*this, tab, [row](const auto& list) { return row < list.size() ? list[row].identity : std::string(); });
}

int FavoriteViewController::numberOfRowsInSection(TableView&, int) {
  const int shown = int(count(shownTab()));
  // An empty list shows no rows at all, not even the more row.
  if (shown == 0) return 0;
  // With 10 favourites and totalNum 10 the table has 11 rows, and the last one is moreRow_'s cell.
  return shown + (totalNum != 0 ? 1 : 0);
}

std::shared_ptr<platform::ui::TableViewCell> FavoriteViewController::cellForRowAtIndexPath(TableView&,
                                                                                           const IndexPath& indexPath) {
  // Any row at or past the list's end is the more row.
  if (indexPath.row >= int(count(shownTab()))) return moreRow_->cell();
  const auto row = size_t(indexPath.row);
  // Only the row equal to selectIndex is built unfolded; with none selected, every row is folded.
  const bool unfolded = selectIndex == indexPath.row;
  auto cell = onList(*this, shownTab(), [&](const auto& list) {
    // A fresh cell is built each time, so its buttons get this target on every build.
    return std::make_shared<FavoriteCell>(list[row], unfolded, screenWidth());
  });
  std::weak_ptr<FavoriteViewController> weak = sharedAs<FavoriteViewController>();
  for (const auto& button : cell->rowButtons()) {
    button->addTarget(
        weak,
        [weak](platform::ui::Control& sender, const platform::ui::Event*) {
          auto self = weak.lock();
          auto* pressed = dynamic_cast<CustommButton*>(&sender);
          if (self && pressed) self->settingLocation(*pressed);
        },
        // On lifting the finger over the button, not on landing: a finger that
        // lands on "Clear" while scrolling and slides off deletes nothing.
        platform::ui::ControlEvent::TouchUpInside);
  }
  return cell;
}

double FavoriteViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  // Height uses the same selectIndex test as cellForRowAtIndexPath, so an unfolded row's height
  // matches its content.
  return FavoriteCell::heightFor(shownTab(), selectIndex == indexPath.row);
}

void FavoriteViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  // The highlight is cleared at once. A tap on a favourite unfolds or folds it, and a tap on the
  // more row loads the next page.
  table.deselectRowAtIndexPath(indexPath, false);
  if (indexPath.row < int(count(shownTab())))
    unfoldRow(indexPath.row);
  else
    loadMore();
}

void FavoriteViewController::unfoldRow(int row) {
  // The rows to reload are the tapped one and, when a different row was open, that one too. With
  // row 2 open, tapping row 5 reloads 5 and 2 and opens 5; tapping 5 again reloads only 5 and
  // folds it.
  std::vector<IndexPath> changed{IndexPath::forRow(row, 0)};
  if (selectIndex == row) {
    selectIndex.reset();
  } else {
    if (selectIndex) changed.push_back(IndexPath::forRow(*selectIndex, 0));
    selectIndex = row;
  }
  if (!m_pFavoriteTable) return;
  m_pFavoriteTable->reloadRowsAtIndexPaths(changed, platform::ui::TableViewRowAnimation::Automatic);
  m_pFavoriteTable->scrollToRowAtIndexPath(IndexPath::forRow(row, 0), platform::ui::TableViewScrollPosition::None,
                                           true);
}

void FavoriteViewController::scrollViewDidEndDragging(platform::ui::ScrollView& scrollView, bool) {
  // Pulling past the end of a plain-style table loads the next page, just as tapping the more row
  // does.
  if (m_pFavoriteTable && m_pFavoriteTable->style() == platform::ui::TableViewStyle::Plain &&
      PagedListMoreRow::isPulledPastEnd(scrollView))
    loadMore();
}

// ---- the unfolded row's buttons ----

void FavoriteViewController::settingLocation(CustommButton& button) {
  // The button acts on the unfolded row, not on the cell it came from. With no unfolded row, or
  // one now past the end, nothing happens.
  if (!selectIndex || *selectIndex < 0 || size_t(*selectIndex) >= count(shownTab())) return;
  const auto row = size_t(*selectIndex);
  const std::string identity = identityAt(shownTab(), row);
  switch (shownTab()) {
    case Tab::BusStops:
      // On bus stops, any of the row's buttons deletes.
      deleteBusCollection(identity);
      break;
    case Tab::Places:
      // On places, kPlaceClearTag deletes and any other tag opens the feature.
      if (button.tag() == FavoriteCell::kPlaceClearTag)
        locationDelete(identity);
      else
        openPlaceFeature(FavoritePlace(places_[row]));
      break;
    case Tab::Roads:
      // On roads, only kRoadClearTag does anything.
      if (button.tag() == FavoriteCell::kRoadClearTag) getFavRoadDelete(identity);
      break;
  }
}

void FavoriteViewController::deleteBusCollection(const std::string& identity) { sendDelete(Tab::BusStops, identity); }
void FavoriteViewController::locationDelete(const std::string& identity) { sendDelete(Tab::Places, identity); }
void FavoriteViewController::getFavRoadDelete(const std::string& identity) { sendDelete(Tab::Roads, identity); }

void FavoriteViewController::sendDelete(Tab tab, const std::string& identity) {
  const char* key = identityKey(tab);
  // Checked before showProgress, so a delete that is turned down shows no progress overlay.
  if (identity.empty()) {
    // Nothing names the favourite: the server could only refuse, or worse, guess.
    ExamplesOfobjects::showMessageAlert(AlertText::key("Delete failed"));
    return;
  }
  auto& cfg = appConfig();
  std::optional<std::string> method;
  switch (tab) {
    case Tab::BusStops:
      method = cfg.getBusStationCollectionDelete();
      break;
    case Tab::Places:
      method = cfg.getWebServiceDelete();
      break;
    case Tab::Roads:
      method = cfg.getRoadDelet();
      break;
  }
  showProgress();
  std::weak_ptr<FavoriteViewController> weak = sharedAs<FavoriteViewController>();
  // The tab and identity travel with the reply so that handleDeleteReply removes the favourite
  // from the right list; the error argument is not passed on.
  Account::postRequestInfo(Record{{key, identity}}, method,
                           [weak, tab, identity](const Record& reply, const platform::net::Error&) {
                             if (auto self = weak.lock()) self->handleDeleteReply(tab, identity, reply);
                           });
}

void FavoriteViewController::handleDeleteReply(Tab tab, const std::string& identity, const Record& reply) {
  // The progress overlay comes down before any message is shown.
  hideProgress();
  // Bus stops say why in the server's words (nothing for no answer); the other tabs alert.
  const ReplyShows shows = tab == Tab::BusStops
                               ? ReplyShows{.failed = ReplyShow::nothing(),
                                            .empty = ReplyShow::nothing(),
                                            .lapsed = ReplyShow::serverMessage(),
                                            .refused = ReplyShow::serverMessage()}
                               : ReplyShows{.empty = ReplyShow::networkAlert(),
                                            .lapsed = ReplyShow::alert(AlertText::key("Delete failed")),
                                            .refused = ReplyShow::alert(AlertText::key("Delete failed"))};
  // On success the favourite leaves its tab's list whether or not that tab is still shown. Only
  // the shown tab's table is refreshed, with the unfolded row folded and totalNum set to the new
  // length; deleting the last favourite sets it to 0 and the table shows no rows.
  if (showReply(ReplyOutcome::of(reply, {}), nullptr, shows)) {
    onList(*this, tab, [&](auto& list) { eraseFirst(list, identity); });
    if (tab == shownTab()) {
      selectIndex.reset();
      totalNum = int(count(tab));
      if (m_pFavoriteTable) m_pFavoriteTable->reloadData();
    }
    return;
  }
}

// ---- opening a place's feature ----

void FavoriteViewController::openPlaceFeature(const FavoritePlace& place) {
  // Coming back from the feature keeps the lists as they are.
  m_iMarkInitData = 2;
  const std::string& appId = place.appId;
  // Only these four appIds open anything. Any other place opens nothing, though m_iMarkInitData is
  // already set.
  if (appId != "103" && appId != "111" && appId != "115" && appId != "105") return;
  // The feature's state is read from the home-page store by appId, and a missing store file name
  // is passed as "". "X" shows kFeatureStoppedText, anything else but "A" shows kMaintenanceText,
  // and only "A" opens the screen.
  const auto state = appStore().getFileData(appConfig().getMainPageSqliteFile().value_or(""), appId, 1);
  if (state == "X") {
    ExamplesOfobjects::showMessageAlert(AlertText::key(kFeatureStoppedText));
    return;
  }
  if (state != "A") {
    ExamplesOfobjects::showMessageAlert(AlertText::key(kMaintenanceText));
    return;
  }
  // Each accepted appId has its own screen; "105" falls to the last branch.
  if (appId == "103")
    pushToPublicBicycleView(place);
  else if (appId == "111")
    pushToDriversTraining(place);
  else if (appId == "115")
    pushToConvenienceView(place);
  else
    pushToParkingView(place);
}

void FavoriteViewController::pushToPublicBicycleView(const FavoritePlace& place) {
  // The screen is made by name; if the registry gives none, nothing is pushed.
  auto screen = ScreenRegistry::shared().create("PublicBicycleViewController");
  if (!screen) return;
  // A screen that is not a FavoritePlaceTarget is still pushed, only without the place.
  if (auto* target = dynamic_cast<FavoritePlaceTarget*>(screen.get())) {
    target->setM_iComprehensive(1);
    // atof reads text that is not a number as 0.0, so an empty coordinate becomes 0.
    target->setSearchGPS(std::atof(place.latitude.c_str()), std::atof(place.longitude.c_str()));
    target->addBicycleStation(place.bicycleStation());
  }
  // Only the bicycle screen asks for the main navigation.
  pushFeature(screen, true);
}

void FavoriteViewController::pushToDriversTraining(const FavoritePlace& place) {
  auto screen = ScreenRegistry::shared().create("DriversTrainingViewController");
  if (!screen) return;
  if (auto* target = dynamic_cast<FavoritePlaceTarget*>(screen.get())) target->setM_pSearchDataAry(place.mapPoints());
  pushFeature(screen, false);
}

void FavoriteViewController::pushToConvenienceView(const FavoritePlace& place) {
  auto screen = ScreenRegistry::shared().create("ConvenienceViewController");
  if (!screen) return;
  if (auto* target = dynamic_cast<FavoritePlaceTarget*>(screen.get())) target->setM_pSearchDataAry(place.mapPoints());
  pushFeature(screen, false);
}

void FavoriteViewController::pushToParkingView(const FavoritePlace& place) {
  auto screen = ScreenRegistry::shared().create("ParkingViewController");
  if (!screen) return;
  if (auto* target = dynamic_cast<FavoritePlaceTarget*>(screen.get()))
    target->setM_pRecodeStr(fmt::format("fromParkingFav,{},{},{},", place.latitude, place.longitude, place.name));
  pushFeature(screen, false);
}

void FavoriteViewController::pushFeature(const std::shared_ptr<platform::ui::ViewController>& screen,
                                         bool onMainNavigation) {
  std::shared_ptr<platform::ui::NavigationController> nav;
  if (onMainNavigation) nav = ScreenServicesImpl::findMainNavigation();
  // This screen's own navigation controller is used when the main one was not asked for or not
  // found; with neither, nothing is pushed.
  if (!nav) nav = navigationController();
  if (nav) nav->pushViewController(screen, true);
}

// ---- overlays ----

void FavoriteViewController::showProgress() { waitOverlay_->show(view()); }

void FavoriteViewController::hideProgress() { waitOverlay_->hide(); }
