/*
 * Shows one bus line in one direction as a table of its stops, with live vehicle states,
 * expandable arrival times, favourite marks and a get-off reminder. Before loading,
 * setBusBaseMsgDic and initWithFavStationData supply the line's name and id and the favourite the
 * screen was opened at. testSearch then asks for the line details, and handleDetails stores line_
 * and starts the favourites query, the reminder check and the vehicle poll. The poll asks for
 * positions, splits them by direction, redraws the table, and re-arms a timer for the next round
 * while polling_ holds; each round also refreshes the opened stop's arrivals. Every arrivals
 * request carries a number taken from durasTicket_, so only the newest reply is shown.
 */
#include "src/bus/RealBusTimeViewController.h"

#include <fmt/core.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/device/location.h"
#include "platform/device/usage_report.h"
#include "platform/render/image.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Network/ReplyOutcome.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/DUIWebViewController.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/bus/BusArrivalText.h"
#include "src/bus/BusFrame.h"
#include "src/bus/BusNote.h"
#include "src/bus/BusRealCell.h"
#include "src/bus/BusRemindInstallViewController.h"
#include "src/bus/BusServiceViewController.h"
#include "src/roles/ShowInMapRole.h"
#include "src/roles/StoredKeys.h"

using platform::base::Color;
using platform::base::isMissing;
using platform::base::Record;
using platform::base::textOf;
using platform::render::imageNamed;
using platform::ui::IndexPath;
using platform::ui::localized;
using platform::ui::TableView;

namespace {

// The page name reported to the usage log when the screen appears and when it leaves.
constexpr const char* kPageName = "实时到站信息";
// The hint's stored value: "1" means the hint is still due and "0" means it has been shown.
constexpr const char* kHintKey = "stationRemindIntroAppear";

// A value of the key-value table, or nothing when missing.
std::optional<std::string> stored(std::string_view key) {
  // A stored missing-value text counts as absent, just as a missing entry does.
  auto value = appKeyValues().get(key);
  if (!value || platform::base::isMissingText(*value)) return std::nullopt;
  return value;
}

// The toast's key for the poll's interval.
std::string refreshText(int seconds) { return fmt::format("Will refresh every {} seconds.", seconds); }

// Any status other than the two authorised ones counts as not authorised.
bool isAuthorised() {
  using platform::device::AuthorizationStatus;
  const auto status = platform::device::LocationServices::authorizationStatus();
  return status == AuthorizationStatus::AuthorizedAlways || status == AuthorizationStatus::AuthorizedWhenInUse;
}

// The text is shown exactly as given, not looked up as a localization key.
void alertAsIs(const std::string& text) { ExamplesOfobjects::showMessageAlert(AlertText::asIs(text)); }

}  // namespace

// ---- creation and loading ----

RealBusTimeViewController::RealBusTimeViewController()
    : BasicViewController(kClassName), m_pProgressHUD(std::make_unique<WaitOverlay>()) {
  // The bindings tie names in the interface file to members. Any member left unbound stays null,
  // which is why later code checks each one before using it.
  outlets().bind("resultTable", resultTable);
  outlets().bind("n_pRoadLab", n_pRoadLab);
  outlets().bind("m_pStartLab", m_pStartLab);
  outlets().bind("switDirect", switDirect);
  outlets().bind("m_pEndLab", m_pEndLab);
  outlets().bind("m_pTimeLab", m_pTimeLab);
  outlets().bind("refreshBtn", refreshBtn);
  // All bottom buttons share this one action, and the sender's tag tells bottomBtnClick which
  // button was pressed. A sender that is not a view is ignored.
  actions().add("bottomBtnClick", [this](platform::ui::Object& sender) {
    if (auto* view = dynamic_cast<platform::ui::View*>(&sender)) bottomBtnClick(view->tag());
  });
}

// The timer is cancelled so it cannot fire for a screen that is being destroyed, and every
// observer this screen registered is removed.
RealBusTimeViewController::~RealBusTimeViewController() {
  cancelPoll();
  platform::base::NotificationCenter::defaultCenter().removeObserver(this);
}

// Every callback captures this weak pointer, so a reply that arrives after the screen has gone
// does nothing.
std::weak_ptr<RealBusTimeViewController> RealBusTimeViewController::weakSelf() {
  return sharedAs<RealBusTimeViewController>();
}

// Only the name and the id are read. A record that names neither leaves both empty.
void RealBusTimeViewController::setBusBaseMsgDic(const Record& input) {
  const auto named = bus::NamedLine::of(input);
  lineName_ = named.name;
  lineId_ = named.id;
}

// A record that cannot be read becomes an empty favourite.
void RealBusTimeViewController::initWithFavStationData(const Record& favourite, const std::string& fromVC) {
  initWithFavStationData(bus::StopFavourite::fromRecord(favourite).value_or(bus::StopFavourite{}), fromVC);
}

// Setting fromOtherVC lets the first details reply scroll to the favourite's stop and count it as
// a favourite. Any fromVC other than the two constants leaves stationDetailFlag unchanged.
void RealBusTimeViewController::initWithFavStationData(const bus::StopFavourite& favourite, const std::string& fromVC) {
  fromOtherVC = true;
  if (fromVC == kFromStopDetails) stationDetailFlag = true;
  if (fromVC == kFromStrip) stationDetailFlag = false;
  openedAt_ = favourite;
  // A direction text such as "2" gives 2; any text that does not start with 1 or 2 leaves
  // directFlag as it was.
  const long long flag = bus::leadingInteger(openedAt_.direction);
  if (flag == 1 || flag == 2) directFlag = int(flag);
}

void RealBusTimeViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  // The one-time reminder hint is due until a line with stops has shown it.
  if (!stored(kHintKey)) appKeyValues().set(kHintKey, "1");
  // Both observers hold the screen weakly. The push notice reloads the line, and the reminder
  // notice clears the get-off reminder.
  auto& center = platform::base::NotificationCenter::defaultCenter();
  auto weak = weakSelf();
  center.addObserver(
      kNoticeBusPush,
      [weak](const platform::base::Notification&) {
        if (auto self = weak.lock()) self->pushNoticeBack();
      },
      weak);
  center.addObserver(
      kNoticeBusOffReminded,
      [weak](const platform::base::Notification&) {
        if (auto self = weak.lock()) self->deleteOffbusJsonData();
      },
      weak);

  BasicViewController::initNav(localized("Real-Time Bus Information"));
  // The right bar button turns the line to its other direction.
  navigationItem().setRightBarButtonItem(
      CustomView::rightBarButton(weak, std::string("返程"), Color::white(), nullptr, [weak] {
        if (auto self = weak.lock()) self->toggleDirect();
      }));
  if (n_pRoadLab) n_pRoadLab->setText(lineName_);
  // The bottom buttons' titles are keys in the interface file.
  for (int tag : {kRemindTag, kMapTag, kServiceTag})
    if (auto button = std::dynamic_pointer_cast<platform::ui::Button>(view()->viewWithTag(tag)))
      button->setTitle(localized(button->title(platform::ui::ControlState::Normal).value_or("")));

  // A spinner at a fixed point, shown while a details request is pending and hidden once it stops.
  actIndicator = std::make_shared<platform::ui::ActivityIndicator>(platform::ui::ActivityIndicatorStyle::WhiteLarge);
  actIndicator->setCenter({150, 150});
  actIndicator->setColor(Color::black());
  actIndicator->setHidesWhenStopped(true);
  view()->addSubview(actIndicator);

  if (resultTable) {
    auto self = sharedAs<RealBusTimeViewController>();
    resultTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    resultTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  } else {
    platform::base::logWarning("RealBusTimeViewController: the interface file gave no table");
  }
  // Asks for the direction held in directFlag, which initWithFavStationData may have set.
  testSearch(directFlag);
}

// ---- appearing and leaving ----

void RealBusTimeViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) {
    nav->setNavigationBarHidden(false, animated);
    UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
  }
  ExamplesOfobjects::isCanCommit()->setM_iPushPage(4);
  // Reset on each appearance. bottomBtnClick sets it to 1 when it pushes the map or the service
  // screen.
  m_iMarkPushMap = 0;
  platform::device::UsageReport::beginLogPageView(kPageName);
  // Arms the one-time interval toast for the next poll that finds vehicles, and lets the first
  // details reply scroll to the favourite.
  firstTime = true;
}

void RealBusTimeViewController::viewDidAppear(bool animated) {
  BasicViewController::viewDidAppear(animated);
  // Rows show no bus states until a poll has actually read vehicles.
  noRealTimeData = true;
  // Must be set before showRealTime, because handlePoll drops every reply while polling_ is false.
  polling_ = true;
  // Without stops the line is asked again, unless its request is still on the way.
  showRealTime();
}

void RealBusTimeViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  // Cleared before the timer is cancelled, so a poll reply still on the way is dropped and cannot
  // arm a new timer.
  polling_ = false;
  cancelPoll();
  // Only the push observer goes here; the reminder observer stays until the destructor.
  platform::base::NotificationCenter::defaultCenter().removeObserver(this, kNoticeBusPush);
  ExamplesOfobjects::isCanCommit()->setM_iPushPage(0);
  platform::device::UsageReport::endLogPageView(kPageName);
}

void RealBusTimeViewController::viewDidDisappear(bool animated) {
  BasicViewController::viewDidDisappear(animated);
  cancelPoll();
}

// ---- the line details ----

void RealBusTimeViewController::testSearch(int direction) {
  // One details request at a time: the newer direction is the one wanted.
  if (detailsRequest_ && !detailsRequest_->finished()) detailsRequest_->cancel();
  // handleDetails stops the spinner whatever the reply.
  if (actIndicator) actIndicator->startAnimating();
  // PUB_USER_ID is added only when a user is logged in.
  Record parameters = {{"BUS_LINE_NAME", lineName_},
                       {"BUS_LINE_ID", lineId_},
                       {"FLAG", std::to_string(direction)},
                       {"DEVICE_ID", LocalCfg::getUUID_MD5()}};
  if (ExamplesOfobjects::getUserLogin()) parameters.emplace("PUB_USER_ID", ExamplesOfobjects::getUserVQJUserID());
  auto weak = weakSelf();
  // The callback passes the direction it captured, but handleDetails reads the direction from the
  // returned line instead.
  detailsRequest_ =
      Account::postCancellableRequest(parameters, appConfig().getBusLineDetailsQuery(),
                                      [weak, direction](const Record& reply, const platform::net::Error& error) {
                                        if (auto self = weak.lock()) self->handleDetails(direction, reply, error);
                                      });
}

void RealBusTimeViewController::handleDetails(int, const Record& reply, const platform::net::Error& error) {
  // The direction of the stops shown so far, or "" when none are shown. On a first load "" differs
  // from every direction, so the ticket below is bumped.
  const std::string shownFlag = line_ ? line_->direction : "";
  // Cleared first, so a failed reply leaves no line: stopCount becomes 0 and the poll has nothing
  // to ask about.
  line_.reset();
  if (actIndicator) actIndicator->stopAnimating();
  auto outcome = ReplyOutcome::of(reply, error);
  auto line = outcome.ok() ? bus::lineIn(reply) : std::nullopt;
  // A success without a line is no line either.
  if (outcome.ok() && !line) outcome.kind = ReplyOutcome::Case::Refused;
  if (!outcome.ok()) {
    // The rows go with the stops, whatever the reply: a table must never draw stops that are gone.
    selectIndex.reset();
    if (resultTable) resultTable->reloadData();
    // Shared by the lapsed and refused cases: both toast and leave the screen, while a plain
    // failure only toasts and stays.
    const auto noLine = ReplyShow::run([this] {
      toast("暂无此线路信息");
      if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    });
    showReply(outcome, sharedAs<platform::ui::ViewController>(),
              {.failed = ReplyShow::run([this] { toast("Failed to get route details."); }),
               .lapsed = noLine,
               .refused = noLine});
    return;
  }
  line_ = std::move(line);
  // Arrival replies still on the way for the old stops must not land on these new ones.
  if (line_->direction != shownFlag) {
    // The other direction's stops: nothing asked about the stops shown before may expand a row of these.
    selectIndex.reset();
    // An arrivals reply on its way still carries the old ticket, so it is dropped when it arrives.
    ++durasTicket_;
  }
  // With no stops, the header is redrawn and the list emptied; no favourites, reminder or poll are
  // started.
  if (line_->stops.empty()) {
    selectIndex.reset();
    reloadStartEndInfo();
    if (resultTable) resultTable->reloadData();
    ExamplesOfobjects::showMessageAlert(AlertText::asIs("暂无此线路的站点信息"));
    return;
  }
  // An opened row past the new stop count is closed. For example, row 30 cannot stay open on a
  // 25-stop direction.
  if (selectIndex && *selectIndex >= stopCount()) selectIndex.reset();
  // Favourite marks and the reminder state are read again for this line and direction.
  queryFavBusList();
  isHasRemindStation();
  // Out of view, the poll waits for the page to come in (viewDidAppear starts it): one poll, not two.
  if (polling_) showRealTime();
  // Shows the one-time hint if it is still due.
  showHintIfDue();
  reloadStartEndInfo();
  if (resultTable) resultTable->reloadData();

  if (fromOtherVC && firstTime) {
    // The favourite's stop, when it still stands at its number in this direction.
    const long long row = bus::leadingInteger(openedAt_.stopNumber);
    const bus::Stop* stop = row >= 0 && row < stopCount() ? stopAt(int(row)) : nullptr;
    if (stop && openedAt_.direction == line_->direction && openedAt_.stopName == stop->name) {
      if (resultTable)
        resultTable->scrollToRowAtIndexPath(IndexPath::forRow(int(row), 0), platform::ui::TableViewScrollPosition::Top,
                                            false);
      // Cleared only on a match. Otherwise isFavourite keeps counting the opening favourite.
      fromOtherVC = false;
      // getStationDuras does not set selectIndex itself; handleDuras does when the reply comes,
      // and that is what expands this row.
      getStationDuras(int(row));
    }
  } else if (resultTable) {
    // Any other reply scrolls the list back to the top.
    resultTable->setContentOffset({0, 0}, true);
  }
}

void RealBusTimeViewController::reloadStartEndInfo() {
  // Direction 2 swaps the start and end labels and flips the arrow image.
  if (switDirect) switDirect->setImage(imageNamed(directFlag == 2 ? "metro_rightleft" : "metro_leftright"));
  const bus::Line shown = line_.value_or(bus::Line{});
  if (m_pStartLab) m_pStartLab->setText(directFlag == 2 ? shown.endStop : shown.startStop);
  if (m_pEndLab) m_pEndLab->setText(directFlag == 2 ? shown.startStop : shown.endStop);
  // For example, the localized prefix followed by "05:30 - 22:00", and just " - " when the line is
  // unknown.
  if (m_pTimeLab) m_pTimeLab->setText(localized("First and Last") + shown.firstBus + " - " + shown.lastBus);
}

void RealBusTimeViewController::pushNoticeBack() {
  // A push notice redraws the name and asks for the details again.
  if (n_pRoadLab) n_pRoadLab->setText(lineName_);
  testSearch(directFlag);
}

// ---- the vehicle poll ----

void RealBusTimeViewController::showRealTime() {
  // With stops the vehicles are polled. Without stops a new details request is sent, unless one is
  // still pending.
  if (stopCount() > 0) {
    searchRealTimeData();
  } else if (!detailsRequest_ || detailsRequest_->finished()) {
    testSearch(directFlag);
  }
}

void RealBusTimeViewController::searchRealTimeData() {
  // Cancelling first keeps at most one timer armed.
  cancelPoll();
  // A failed details reply has emptied the line: there is nothing to ask about.
  if (!line_) return;
  // The id and direction come from the loaded line, while the name comes from the screen's input.
  Record parameters = {{"BUS_LINE_NAME", lineName_}, {"BUS_LINE_ID", line_->id}, {"FLAG", line_->direction}};
  auto weak = weakSelf();
  // This request cannot be cancelled; once the screen leaves, its reply is dropped by the polling_
  // check instead.
  Account::postRequestInfo(parameters, appConfig().getBusLineRealDataQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handlePoll(reply, error);
                           });
  // The opened stop's arrivals are refreshed once per poll round.
  refreshArrivals();
}

void RealBusTimeViewController::handlePoll(const Record& reply, const platform::net::Error& error) {
  // The screen has gone from view: the loop has ended with it.
  if (!polling_) return;
  auto weak = weakSelf();
  // The failure toast goes through postMain, as the redraws below do.
  const auto failed = ReplyShow::run([weak] {
    platform::base::postMain([weak] {
      if (auto self = weak.lock()) self->toast("Failed to get real-time info.");
    });
  });
  // Any reply with something in it is read: its vehicles say whether there is news.
  if (!showReply(ReplyOutcome::of(reply, error), nullptr, ReplyShows::anyContent(failed))) return;
  // A reply with no vehicles is still drawn, and realTimeRefreshUI toasts the absence. No timer is
  // armed here, so polling stops until showRealTime runs again.
  if (!splitVehicles(reply)) {
    platform::base::postMain([weak] {
      if (auto self = weak.lock()) self->realTimeRefreshUI();
    });
    return;
  }
  // Lets the rows draw bus states.
  noRealTimeData = false;
  // The interval the toast names is the one the next poll waits.
  const int seconds = BusRemindInstallViewController::refreshSeconds();
  // The interval is toasted once per appearance.
  if (firstTime) {
    toast(refreshText(seconds));
    firstTime = false;
  }
  platform::base::postMain([weak] {
    if (auto self = weak.lock()) self->realTimeRefreshUI();
  });
  cancelPoll();
  // The timer calls searchRealTimeData, which sends the next poll and refreshes the arrivals,
  // closing the loop.
  pollTimer_ = platform::base::afterDelay(seconds, [weak] {
    if (auto self = weak.lock()) self->searchRealTimeData();
  });
}

bool RealBusTimeViewController::splitVehicles(const Record& reply) {
  // Both lists are emptied first, so a reply without vehicles leaves none from before.
  direction1.clear();
  direction2.clear();
  const auto vehicles = bus::vehiclesIn(reply);
  // Returns false when the reply lists no vehicles.
  if (!vehicles) return false;
  for (const auto& vehicle : *vehicles) {
    // A vehicle whose direction is neither 1 nor 2 is dropped.
    if (vehicle.direction == 1) direction1.push_back(vehicle);
    if (vehicle.direction == 2) direction2.push_back(vehicle);
  }
  return true;
}

void RealBusTimeViewController::cancelPoll() {
  // Invalidating stops the timer from firing, and resetting drops the handle. Calling this with no
  // timer armed does nothing.
  if (pollTimer_) pollTimer_->invalidate();
  pollTimer_.reset();
}

void RealBusTimeViewController::realTimeRefreshUI() {
  // With no vehicles in either direction, the rows go back to showing names only.
  if (direction1.empty() && direction2.empty()) {
    toast("No real-time information for this route.");
    noRealTimeData = true;
    if (resultTable) resultTable->reloadData();
    return;
  }
  // Only the shown direction's vehicles are drawn.
  refreshDirection(directFlag == 2 ? direction2 : direction1);
}

void RealBusTimeViewController::refreshDirection(const std::vector<bus::Vehicle>& vehicles) {
  showArrvArray.clear();
  showGoingArray.clear();
  for (const auto& vehicle : vehicles) {
    // Position 0 counts as approaching and 2 as arrived; any other value is ignored. The stops are
    // stop-number texts, compared later with each stop's number.
    if (vehicle.position == 0) showGoingArray.push_back(vehicle.stop);
    if (vehicle.position == 2) showArrvArray.push_back(vehicle.stop);
  }
  if (resultTable) resultTable->reloadData();
}

// ---- the direction switch ----

void RealBusTimeViewController::toggleDirect() {
  // 1 turns into 2, and any other value turns into 1.
  directFlag = directFlag == 1 ? 2 : 1;
  // Arrivals on their way belong to the direction shown before the turn.
  ++durasTicket_;
  // New details for the turned direction, plus the vehicles at once using the old line record.
  testSearch(directFlag);
  refreashRealTime();
  // No interval toast appears after a turn.
  firstTime = false;
  // Selecting the opened row again closes it: with selectIndex at 5, tapping row 5 resets
  // selectIndex, so a turn always collapses the opened row.
  if (selectIndex && resultTable) didSelectRowAtIndexPath(*resultTable, IndexPath::forRow(*selectIndex, 0));
}

void RealBusTimeViewController::refreashRealTime() {
  // The line record is still the previous direction's: the vehicles of both
  // directions come back, and the shown direction's are drawn.
  const bus::Line shown = line_.value_or(bus::Line{});
  Record parameters = {{"BUS_LINE_NAME", lineName_}, {"BUS_LINE_ID", shown.id}};
  // FLAG is sent only when the direction is known.
  if (!shown.direction.empty()) parameters.emplace("FLAG", shown.direction);
  // handleSwitchVehicles hides the overlay.
  m_pProgressHUD->show(view());
  auto weak = weakSelf();
  Account::postRequestInfo(parameters, appConfig().getBusLineRealDataQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleSwitchVehicles(reply, error);
                           });
}

void RealBusTimeViewController::handleSwitchVehicles(const Record& reply, const platform::net::Error& error) {
  // Hidden first, whatever the outcome.
  m_pProgressHUD->hide();
  const auto failed = ReplyShow::run([this] { toast("Failed to get real-time info."); });
  if (!showReply(ReplyOutcome::of(reply, error), nullptr, ReplyShows::anyContent(failed))) return;
  // Unlike the poll, no vehicles here means bare rows without a toast.
  if (!splitVehicles(reply)) {
    noRealTimeData = true;
    if (resultTable) resultTable->reloadData();
    return;
  }
  noRealTimeData = false;
  if (firstTime) {
    toast(refreshText(BusRemindInstallViewController::refreshSeconds()));
    firstTime = false;
  }
  // Draws the direction in directFlag, which is the one just turned to.
  refreshDirection(directFlag == 2 ? direction2 : direction1);
}

// ---- the bottom buttons ----

void RealBusTimeViewController::bottomBtnClick(int tag) {
  // Without a navigation controller the bottom buttons do nothing.
  auto nav = navigationController();
  if (!nav) return;
  auto& registry = ScreenRegistry::shared();
  if (tag == kRemindTag) {
    // The screen is made by name from the registry; a name it does not know does nothing.
    if (auto screen = registry.create("BusRemindInstallViewController")) nav->pushViewController(screen, true);
  } else if (tag == kMapTag) {
    auto screen = registry.create("BusinMap");
    if (!screen) return;
    // The route search is handed over only if the screen takes that role, but the screen is pushed
    // either way. The city is a fixed name.
    if (auto map = std::dynamic_pointer_cast<ShowInMapRole>(screen))
      map->setM_pMapSearchMsgDic({{"method", "route"}, {"keyWords", lineName_}, {"cityName", "禾沙市"}});
    m_iMarkPushMap = 1;
    nav->pushViewController(screen, true);
  } else if (tag == kServiceTag) {
    auto screen = std::make_shared<BusServiceViewController>();
    Record line = {{"lineName", lineName_}};
    // lineID is sent only when it is known.
    if (!lineId_.empty()) line.emplace("lineID", lineId_);
    screen->setM_pLineMsgDic(line);
    m_iMarkPushMap = 1;
    nav->pushViewController(screen, true);
  }
}

// ---- messages ----

void RealBusTimeViewController::toast(const std::string& key) {
  // Before the view has loaded, no note is shown.
  if (!isViewLoaded()) return;
  // Over the line's header: over the list it would hide a stop, and over the
  // bottom buttons it would read as one of their titles.
  auto header = n_pRoadLab ? n_pRoadLab->superview() : nullptr;
  // Falls back to the root view when the name label has no superview.
  bus::showNoteOver(*this, AlertText::key(key), header ? header : view());
}

// ---- the table ----

int RealBusTimeViewController::stopCount() const { return line_ ? int(line_->stops.size()) : 0; }

// Returns null for any row outside the stops. The pointer stays valid only until line_ is
// replaced.
const bus::Stop* RealBusTimeViewController::stopAt(int row) const {
  if (row < 0 || row >= stopCount()) return nullptr;
  return &line_->stops[size_t(row)];
}

int RealBusTimeViewController::numberOfRowsInSection(TableView&, int) { return stopCount(); }

// Only the opened row is tall, and it is taller still when its stop carries an advert.
double RealBusTimeViewController::heightForRowAtIndexPath(TableView&, const IndexPath& path) {
  if (selectIndex && *selectIndex == path.row) {
    const bus::Stop* stop = stopAt(path.row);
    return stop && stop->advert ? BusRealSecondCell::kHeightWithAdvert : BusRealSecondCell::kHeight;
  }
  return BusRealCell::kHeight;
}

std::shared_ptr<platform::ui::TableViewCell> RealBusTimeViewController::cellForRowAtIndexPath(TableView&,
                                                                                              const IndexPath& path) {
  // A fresh cell is built on each call: expanded for the opened row, collapsed for every other.
  if (selectIndex && *selectIndex == path.row) {
    auto cell = std::make_shared<BusRealSecondCell>();
    fillExpanded(*cell, path.row);
    return cell;
  }
  auto cell = std::make_shared<BusRealCell>();
  fillCollapsed(*cell, path.row);
  return cell;
}

namespace {

// The number button of both rows: the stop's number, or the reminder's mark.
template <class Cell>
void fillNumber(Cell& cell, int row, bool holdsReminder, const std::weak_ptr<RealBusTimeViewController>& weak) {
  auto& button = *cell.figureBtn;
  button.m_pMark = false;
  // Stop numbers start at 1, so row 0 reads 1.
  button.setTitle(std::to_string(row + 1));
  // getOffBus subtracts kFigureTagBase from this tag to get the row back.
  button.setTag(RealBusTimeViewController::kFigureTagBase + row);
  button.addTarget(
      weak,
      [weak](platform::ui::Control& sender, const platform::ui::Event*) {
        auto self = weak.lock();
        auto* target = dynamic_cast<CustommButton*>(&sender);
        if (self && target) self->getOffBus(*target);
      },
      platform::ui::ControlEvent::TouchUpInside);
  // The reminder image replaces the number, and m_pMark makes the next tap clear the reminder.
  if (holdsReminder) {
    button.m_pMark = true;
    button.setImage(imageNamed("busReal_offbus"));
    button.setTitle("");
  }
}

}  // namespace

void RealBusTimeViewController::fillCollapsed(BusRealCell& cell, int row) {
  const bus::Stop* stop = stopAt(row);
  // The reminder's stored number is compared with the row index, so a stored "7" marks row 7.
  const bool holdsReminder = hasRemind && !goOffStrank.empty() && bus::leadingInteger(goOffStrank) == row;
  fillNumber(cell, row, holdsReminder, weakSelf());
  // Without a stop, only the number button is filled.
  if (!stop) return;
  cell.stationLab->setText("  " + stop->name);
  bus::labStartAnimationIfNeeded(*cell.stationLab);
  // Without real-time data, the row shows only the stop's name.
  if (noRealTimeData) return;
  const std::string& strank = stop->number;
  // count adds up the vehicles that have arrived at or are approaching this stop. Arrived wins the
  // image and text, and the number is shown only above 1. For example, one arrived and two
  // approaching give "Arrived." with 3.
  int count = 0;
  for (const auto& arrived : showArrvArray)
    if (arrived == strank) {
      cell.rightImgView->setImage(imageNamed("busStopped"));
      cell.busStateLab->setText(localized("Arrived."));
      ++count;
    }
  for (const auto& going : showGoingArray)
    if (going == strank) {
      if (count == 0) {
        cell.rightImgView->setImage(imageNamed("busTowards"));
        cell.busStateLab->setText(localized("Approaching..."));
      }
      ++count;
    }
  if (count > 1) cell.busCountLab->setText(std::to_string(count));
}

bool RealBusTimeViewController::isFavourite(const bus::Stop& stop) const {
  const std::string direction = line_ ? line_->direction : "";
  auto matches = [&](const bus::StopFavourite& favourite) {
    // A favourite matches by stop number, direction and name, not by stop id.
    return favourite.stopNumber == stop.number && favourite.direction == direction && favourite.stopName == stop.name;
  };
  // The opening favourite counts only while fromOtherVC is still set.
  if (fromOtherVC && matches(openedAt_)) return true;
  for (const auto& favourite : favourites_)
    if (matches(favourite)) return true;
  return false;
}

void RealBusTimeViewController::fillExpanded(BusRealSecondCell& cell, int row) {
  cell.setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  const bool holdsReminder = hasRemind && !goOffStrank.empty() && bus::leadingInteger(goOffStrank) == row;
  auto weak = weakSelf();
  fillNumber(cell, row, holdsReminder, weak);
  auto& favourite = *cell.favbtn;
  // favBtnClick subtracts kFavouriteTagBase from this tag to get the row back.
  favourite.setTag(kFavouriteTagBase + row);
  favourite.addTarget(
      weak,
      [weak](platform::ui::Control& sender, const platform::ui::Event*) {
        auto self = weak.lock();
        auto* target = dynamic_cast<CustommButton*>(&sender);
        if (self && target) self->favBtnClick(*target);
      },
      platform::ui::ControlEvent::TouchUpInside);
  // The row starts with the unmarked image; a favourite switches it to the marked one below.
  favourite.setBackgroundImage(imageNamed("bus_favved"));
  favourite.m_pMark = false;
  const bus::Stop* stop = stopAt(row);
  if (stop) {
    cell.stationLab->setText("  " + stop->name);
    bus::labStartAnimationIfNeeded(*cell.stationLab);
    if (isFavourite(*stop)) {
      favourite.m_pMark = true;
      favourite.setBackgroundImage(imageNamed("bus_fav"));
    }
  }
  // Empty arrivals mean a request is pending, so both lines show the placeholder text.
  if (arrivals_.empty()) {
    cell.nextTimeLab->setText("加载中");
    cell.nextnextTimeLab->setText("加载中");
  } else {
    cell.nextTimeLab->setText(bus::arrivalText(arrivals_[0]));
    // When only one arrival is known, the second line is drawn from an empty arrival.
    cell.nextnextTimeLab->setText(bus::arrivalText(arrivals_.size() > 1 ? arrivals_[1] : bus::Arrival{}));
  }
}

void RealBusTimeViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  if (!stopAt(path.row)) return;
  // Tapping the opened row closes it.
  if (selectIndex && *selectIndex == path.row) {
    selectIndex.reset();
    table.reloadRowsAtIndexPaths({path}, platform::ui::TableViewRowAnimation::Automatic);
  } else {
    // The row opened before is reloaded so it collapses; it is skipped if the stops no longer
    // reach it.
    const std::optional<int> previous = selectIndex;
    selectIndex = path.row;
    // The arrivals are cleared first, so the row shows the placeholder until the reply arrives.
    getStationDuras(path.row);
    if (previous && *previous < stopCount())
      table.reloadRowsAtIndexPaths({IndexPath::forRow(*previous, 0)}, platform::ui::TableViewRowAnimation::Automatic);
    table.reloadRowsAtIndexPaths({path}, platform::ui::TableViewRowAnimation::Automatic);
  }
  // Scrolls only as far as needed to bring the tapped row into view.
  table.scrollToRowAtIndexPath(path, platform::ui::TableViewScrollPosition::None, true);
}

// ---- arrivals of one stop ----

Record RealBusTimeViewController::arrivalParameters(const bus::Stop& stop) const {
  // Without a line, the id, name and direction are sent as empty texts.
  const bus::Line shown = line_.value_or(bus::Line{});
  return bus::arrivalRequest(shown.id, shown.name, shown.direction, stop.id, stop.name, stop.number);
}

void RealBusTimeViewController::getStationDuras(int row) {
  const bus::Stop* stop = stopAt(row);
  if (!stop) return;
  // Emptying the arrivals also makes refreshArrivals skip this row until its first reply arrives.
  arrivals_.clear();
  m_pProgressHUD->show(view());
  // Each request bumps the ticket. For example, tapping row 3 takes ticket 5 and then tapping row
  // 8 takes 6, so row 3's reply sees 6 and is dropped. A direction turn or a new direction bumps
  // it too.
  const int ticket = ++durasTicket_;
  auto weak = weakSelf();
  Account::postRequestInfo(arrivalParameters(*stop), appConfig().getBusTimeQuery(),
                           [weak, row, ticket](const Record& reply, const platform::net::Error& error) {
                             auto self = weak.lock();
                             if (!self) return;
                             // The overlay is hidden for every reply, including replies that are
                             // then dropped.
                             self->m_pProgressHUD->hide();
                             // Only the last tapped row's reply is shown.
                             if (ticket == self->durasTicket_) self->handleDuras(row, reply, error);
                           });
}

void RealBusTimeViewController::handleDuras(int row, const Record& reply, const platform::net::Error& error) {
  // The line may have changed meanwhile: a row past the list expands nothing.
  const bool rowExists = stopAt(row) != nullptr;
  // Whatever the server says, its arrivals are shown (none when it says none);
  // no answer shows the placeholders, and a cancelled request is no answer.
  if (showReply(ReplyOutcome::of(reply, error), nullptr,
                ReplyShows::anyAnswer(ReplyShow::networkAlert(), ReplyShow::networkAlert())))
    takeArrivals(reply);
  else {
    bus::Arrival unknown;  // nothing known, which is not "no bus"
    unknown.live = false;
    arrivals_ = {unknown, unknown};
  }
  // Expands the row only if it still exists; this is what opens a row requested from
  // handleDetails.
  if (rowExists) selectIndex = row;
  if (resultTable) resultTable->reloadData();
}

// The new arrivals replace the old ones entirely.
void RealBusTimeViewController::takeArrivals(const Record& reply) { arrivals_ = bus::arrivalsIn(reply); }

void RealBusTimeViewController::refreshArrivals() {
  // Only an opened stop whose arrivals have come: a first request on its way answers for itself.
  if (!selectIndex || arrivals_.empty()) return;
  const int row = *selectIndex;
  const bus::Stop* stop = stopAt(row);
  if (!stop) return;
  // The refresh bumps the ticket too, so a reply to an earlier request for the same row is
  // dropped.
  const int ticket = ++durasTicket_;
  auto weak = weakSelf();
  Account::postRequestInfo(arrivalParameters(*stop), appConfig().getBusTimeQuery(),
                           [weak, row, ticket](const Record& reply, const platform::net::Error& error) {
                             auto self = weak.lock();
                             // A row closed, another tapped or the direction turned meanwhile: not this row's news.
                             if (!self || ticket != self->durasTicket_ || self->selectIndex != row) return;
                             // A refresh that fails or is refused keeps the arrivals shown; the next poll asks again.
                             if (!showReply(ReplyOutcome::of(reply, error), nullptr,
                                            {.failed = ReplyShow::nothing(), .lapsed = ReplyShow::nothing()}))
                               return;
                             self->takeArrivals(reply);
                             // Only this row is reloaded, with no animation, so the rest of the
                             // list stays still.
                             if (self->resultTable)
                               self->resultTable->reloadRowsAtIndexPaths({IndexPath::forRow(row, 0)},
                                                                         platform::ui::TableViewRowAnimation::None);
                           });
}

// ---- favourites ----

void RealBusTimeViewController::queryFavBusList() {
  const bus::Line shown = line_.value_or(bus::Line{});
  // Asks for the favourites of the shown line id and direction.
  Record parameters = {{"busLineId", shown.id}};
  if (!shown.direction.empty()) parameters.emplace("flag", shown.direction);
  auto weak = weakSelf();
  Account::postRequestInfo(parameters, appConfig().getBusLineStationFavQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             auto self = weak.lock();
                             if (!self) return;
                             // A refused or failed refresh leaves the marks as they were.
                             if (!showReply(ReplyOutcome::of(reply, error), nullptr,
                                            {.failed = ReplyShow::nothing(), .lapsed = ReplyShow::nothing()}))
                               return;
                             // Only the user's own favourites mark a stop, whatever the server lists.
                             const std::string user = ExamplesOfobjects::getUserVQJUserID();
                             // The list is cleared only after a good reply. A logged-out user then
                             // has none.
                             self->favourites_.clear();
                             if (user.empty()) return;
                             for (auto& favourite : bus::stopFavouritesIn(reply, "busLines"))
                               if (favourite.userId == user) self->favourites_.push_back(std::move(favourite));
                           });
}

void RealBusTimeViewController::favBtnClick(CustommButton& button) {
  // A logged-out user is sent to the login page and nothing else happens.
  if (!ExamplesOfobjects::getUserLogin()) {
    ExamplesOfobjects::LoginPageMehtod(sharedAs<platform::ui::ViewController>());
    return;
  }
  const int row = button.tag() - kFavouriteTagBase;
  if (!stopAt(row)) return;
  // The button's mark decides whether the tap adds or removes a favourite.
  if (button.m_pMark)
    removeFavourite(button, row);
  else
    addFavourite(button, row);
}

void RealBusTimeViewController::addFavourite(CustommButton& button, int row) {
  // favBtnClick has already checked that the row exists.
  const bus::Stop& stop = *stopAt(row);
  const bus::Line shown = line_.value_or(bus::Line{});
  // strank is the row index as text, which handleDetails and removeFavourite read back as the row.
  Record parameters = {{"busLineId", shown.id},           {"busLineName", shown.name},
                       {"flag", shown.direction},         {"stationId", stop.id},
                       {"busStaName", stop.name},         {"originStaName", shown.startStop},
                       {"teminalStaName", shown.endStop}, {"strank", std::to_string(row)}};
  m_pProgressHUD->show(view());
  auto weak = weakSelf();
  std::weak_ptr<CustommButton> weakButton = std::static_pointer_cast<CustommButton>(button.shared_from_this());
  Account::postRequestInfo(parameters, appConfig().getBusStationCollectionAdd(),
                           [weak, weakButton](const Record& reply, const platform::net::Error& error) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->m_pProgressHUD->hide();
                             if (!showReply(ReplyOutcome::of(reply, error, "jsonVo"), self,
                                            {.refused = ReplyShow::serverMessage("Failed to save as favourites.")}))
                               return;
                             // The button may have gone with its cell after a reload, so only a
                             // button still alive is updated; queryFavBusList refreshes the marks
                             // of cells drawn later.
                             if (auto target = weakButton.lock()) {
                               target->m_pMark = true;
                               target->setBackgroundImage(imageNamed("bus_fav"));
                             }
                             self->queryFavBusList();
                             ExamplesOfobjects::showMessageAlert(AlertText::key("Succeed to save as favourites."));
                           });
}

void RealBusTimeViewController::removeFavourite(CustommButton& button, int row) {
  const bus::Stop& stop = *stopAt(row);
  const std::string direction = line_ ? line_->direction : "";
  std::string coltStaId;
  // A match needs the number, direction, name, number-as-row and an id; if several match, the last
  // one wins.
  for (const auto& favourite : favourites_)
    if (!favourite.stopNumber.empty() && favourite.stopNumber == stop.number && favourite.direction == direction &&
        favourite.stopName == stop.name && bus::leadingInteger(favourite.stopNumber) == row && !favourite.id.empty())
      coltStaId = favourite.id;
  // Nothing of the user's matches: nothing to ask the server.
  if (coltStaId.empty()) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("Failed to remove favorites"));
    return;
  }
  m_pProgressHUD->show(view());
  auto weak = weakSelf();
  std::weak_ptr<CustommButton> weakButton = std::static_pointer_cast<CustommButton>(button.shared_from_this());
  Account::postRequestInfo(
      {{"coltStaId", coltStaId}}, appConfig().getBusStationCollectionDelete(),
      [weak, weakButton](const Record& reply, const platform::net::Error& error) {
        auto self = weak.lock();
        if (!self) return;
        self->m_pProgressHUD->hide();
        if (!showReply(ReplyOutcome::of(reply, error), self,
                       {.refused = ReplyShow::alert(AlertText::key("Failed to remove favorites"))}))
          return;
        if (auto target = weakButton.lock()) {
          target->m_pMark = false;
          target->setBackgroundImage(imageNamed("bus_favved"));
        }
        self->queryFavBusList();
        ExamplesOfobjects::showMessageAlert(AlertText::key("Remove favorites successfully"));
      });
}

// ---- the get-off reminder ----

void RealBusTimeViewController::getOffBus(CustommButton& button) {
  // Clearing needs no position: it works whatever location allows.
  if (button.m_pMark) {
    // Clears the button's mark and the stored keys, confirms, and stops location updates.
    button.m_pMark = false;
    deleteOffbusJsonData();
    alertAsIs("您已取消下车提醒");
    busFrame().stopCLLocationUpdating();
    return;
  }
  // The alarm needs location updates, which need the services and this app's authorisation.
  if (!platform::device::LocationServices::enabled() || !isAuthorised()) {
    // Neither the services nor the authorisation are asked for here; the rider is only told.
    alertAsIs(kLocationOffText);
    return;
  }
  const int row = button.tag() - kFigureTagBase;
  const bus::Stop* chosen = stopAt(row);
  if (!chosen) return;
  // The number of stations ahead is taken from storage when it is 1, 2 or 3, and is 1 otherwise.
  std::string ahead = stored(kRemindStations).value_or("1");
  if (ahead != "1" && ahead != "2" && ahead != "3") ahead = "1";
  // The coordinates stored are those of the stop that many rows before the chosen one: row 5 with
  // "2" stores row 3's. Row 1 with "2" gives -1 and stops here.
  const int watchedRow = row - int(bus::leadingInteger(ahead));
  if (watchedRow < 0) {
    alertAsIs(fmt::format("提前{}站提醒的站点已不在列表中", ahead));
    return;
  }
  // A default reminder type is stored when none is set.
  if (!stored(kRemindType)) appKeyValues().set(kRemindType, "ling");
  const bus::Stop& watched = *stopAt(watchedRow);
  if (!watched.hasPosition()) {
    alertAsIs("不能获取该站点GPS数据,设置此站的到站提醒失败");
    return;
  }
  // The name is "line stop", or just the stop when the line has no name.
  const std::string name = line_->name.empty() ? chosen->name : line_->name + " " + chosen->name;
  // The stop keeps the chosen stop's number but the watched stop's coordinates.
  const GetOffStop stop{chosen->number, line_->direction, line_->id, watched.latitude, watched.longitude, name};
  // One alarm for the whole app: a rider who set one elsewhere says first whether this one replaces it.
  if (auto earlier = storedGetOffName()) {
    const std::string message = localized(kReplaceGetOffText, {*earlier, stop.name});
    auto weak = weakSelf();
    // Only index 1, "Replace", replaces the earlier reminder; the reload in setGetOffStop then
    // draws the new mark.
    showQuestion("", AlertText::asIs(message), {"Cancel", "Replace"}, kReplaceGetOffTag, [weak, stop](int index) {
      auto self = weak.lock();
      if (self && index == 1) self->setGetOffStop(stop);
    });
    return;
  }
  button.m_pMark = true;
  setGetOffStop(stop);
}

std::optional<std::string> RealBusTimeViewController::storedGetOffName() {
  // A reminder counts as stored when either its line or its latitude is present.
  if (!stored(kRemindLine) && !stored(kRemindLat)) return std::nullopt;
  // A reminder stored before it kept its name.
  return stored(kRemindName).value_or(localized(kEarlierGetOffText));
}

void RealBusTimeViewController::setGetOffStop(const GetOffStop& stop) {
  auto keys = appKeyValues();
  keys.set(kRemindStrank, stop.number);
  keys.set(kRemindFlag, stop.direction);
  keys.set(kRemindLine, stop.lineId);
  keys.set(kRemindLat, stop.latitude);
  keys.set(kRemindLong, stop.longitude);
  keys.set(kRemindName, stop.name);
  // hasRemind and the marked stop are worked out again for this line, and the reload draws the
  // mark.
  isHasRemindStation();
  if (resultTable) resultTable->reloadData();
  alertAsIs("您已成功设置下车提醒");
  // Location updates start, and the reminder runs on them.
  busFrame().startCLLocationUpdating();
}

void RealBusTimeViewController::isHasRemindStation() {
  auto line = stored(kRemindLine);
  const bus::Line shown = line_.value_or(bus::Line{});
  // A reminder marks a stop only on its own line and direction. For example, a reminder set on
  // direction 2 marks nothing while direction 1 is shown.
  hasRemind = line && *line == shown.id && stored(kRemindFlag).value_or("") == shown.direction;
  goOffStrank = hasRemind ? stored(kRemindStrank).value_or("") : "";
}

void RealBusTimeViewController::deleteOffbusJsonData() {
  auto keys = appKeyValues();
  // Every key of the stored reminder is removed.
  for (const char* key : kRemindStopKeys) keys.remove(key);
  isHasRemindStation();
  if (resultTable) resultTable->reloadData();
}

// ---- the stop advert ----

void RealBusTimeViewController::tapTurnAction(const Record& row) {
  std::optional<long long> index;
  // The row may come as an integer or as a text made only of digits: "3" gives 3, while "3a" or ""
  // gives nothing. A negative value fails the range check.
  if (row.is_number_integer()) {
    index = row.get<long long>();
  } else if (row.is_string()) {
    const std::string& text = row.get_ref<const std::string&>();
    long long value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure == std::errc() && end == text.data() + text.size()) index = value;
  }
  if (!index || *index < 0 || *index >= stopCount()) return;
  const auto& advert = stopAt(int(*index))->advert;
  if (!advert) return;
  // Reporting the click and opening the page are independent: each runs only when its field is
  // set.
  if (!advert->id.empty()) reportAdvCnt(advert->id);
  if (!advert->page.empty()) pushToEventsDetailsPage(advert->page);
}

void RealBusTimeViewController::reportAdvCnt(const std::string& advertId) {
  // The reply is ignored.
  Account::postRequestGetInfo({{"ADVERT_ID", advertId}, {"method", "updateAdvRespCnt"}, {"SERVICE_NAME", "AdvService"}},
                              nullptr);
}

void RealBusTimeViewController::pushToEventsDetailsPage(const std::string& address) {
  // The page is pushed on the main navigation from busFrame, not on this screen's navigation.
  auto nav = busFrame().getMianNav();
  if (!nav) return;
  auto page = std::make_shared<DUIWebViewController>();
  page->setM_pUrlStr(address);
  nav->pushViewController(page, true);
}

void RealBusTimeViewController::showHintIfDue() {
  if (appKeyValues().get(kHintKey).value_or("") != "1") return;
  // Set to "0" before the hint is shown, so it appears once.
  appKeyValues().set(kHintKey, "0");
  AlertRequest hint;
  hint.title = "";
  hint.message = AlertText::asIs(kHintText);
  hint.buttons = {"我知道了"};
  screenServices()->showAlert(std::move(hint));
}
