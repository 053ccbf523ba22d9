/*
 * Runs the home favourites strip: it fetches the user's favourite bicycle stations and bus stops,
 * fetches live figures for a few of them, and feeds a turned table whose rows are
 * BusCollectionItem cells. Each reply callback holds only a weak pointer to the strip, updates
 * bicycles_, stops_, counts_ or arrivals_, and then reloads the table. Rows are numbered across
 * both lists, stations first and stops after, so row r is a stop exactly when r >= bicycleCount().
 * m_bLongDelete is true in normal mode and false in delete mode. The long press, the touch
 * callback and afterDeletion are what change it.
 */
#include "src/bus/BusCollectionViewController.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <numbers>

#include "platform/render/image.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/long_press_gesture_recognizer.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/transform.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/BicycleRealData.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/bus/BusCollectionItem.h"
#include "src/bus/BusFrame.h"
#include "src/bus/RealBusTimeViewController.h"
#include "src/roles/FavoritePlaceTarget.h"

using platform::base::Color;
using platform::base::isMissing;
using platform::base::Record;
using platform::base::Rect;
using platform::base::textOf;
using platform::ui::IndexPath;

namespace {

// The tag under which the main page's store keeps the bus tile's setting; showTable compares the
// stored value with "A".
constexpr const char* kBusTileTag = "101";
// The name the bicycle map screen is registered under in ScreenRegistry; didSelectRowAtIndexPath
// creates it by this name.
constexpr const char* kBicycleScreen = "PublicBicycleViewController";

// The name and code are joined with no separator. counts_ is keyed by this value, so itemInput
// finds a station's counts only if the name and code match the ones the request was sent with.
std::string bicycleKey(const bus::BicycleFavourite& favourite) { return favourite.name + favourite.code; }

// A stop's arrivals belong to one line, one direction and one stop of it: a
// line's two directions often stop at stops of the same name.
std::string busStopKey(const bus::StopFavourite& favourite) {
  // The "|" separators keep the fields apart, so a key built from one set of fields can't equal a
  // key built from a different split of the same characters.
  return favourite.lineId + "|" + favourite.direction + "|" + favourite.stopId + "|" + favourite.stopNumber;
}

// Removes the favourite whose id is the one sent; false when none has it any more.
template <class Favourite>
bool removeById(std::vector<Favourite>& list, const std::string& id) {
  // Stops at the first match. An empty id never matches, so favourites without an id can't be
  // removed here.
  for (auto it = list.begin(); it != list.end(); ++it)
    if (!it->id.empty() && it->id == id) {
      list.erase(it);
      return true;
    }
  return false;
}

// Returns a pointer into the map entry, or null when the item has no reply yet. std::map
// insertions don't invalidate it, so the pointer outlives later replies for other keys.
template <class Live>
const Live* liveOf(const std::map<std::string, Live>& live, const std::string& key) {
  const auto found = live.find(key);
  return found == live.end() ? nullptr : &found->second;
}

// Shows the text exactly as given, with no lookup or formatting.
void alertAsIs(const char* text) { ExamplesOfobjects::showMessageAlert(AlertText::asIs(text)); }

}  // namespace

BusCollectionViewController::BusCollectionViewController() = default;

BusCollectionViewController::~BusCollectionViewController() = default;

std::weak_ptr<BusCollectionViewController> BusCollectionViewController::weakSelf() {
  // Every callback captures this weak pointer, so a reply or gesture that arrives after the strip
  // is gone does nothing.
  return sharedAs<BusCollectionViewController>();
}

void BusCollectionViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  auto root = view();
  // On a 320-point-wide screen this gives a 152 by 80 view. The card may later move or resize it,
  // and layoutList follows that.
  root->setFrame({0, 0, screenWidth() * 152 / 320, 80});
  root->setBackgroundColor(Color::clear());
  ExamplesOfobjects::isDesKey();

  // Captured before the card lays the view out, so the indicator is centred in this first frame:
  // (152/2-10, 80/2-10) = (66, 30) on a 320-point screen.
  const Rect frame = root->frame();
  m_pBusCollectionTable = std::make_shared<TouchTableView>();
  layoutList();
  // The table keeps the strip as its data source, delegate and touch delegate. The strip must
  // therefore already be held by a shared_ptr when the view loads.
  auto self = sharedAs<BusCollectionViewController>();
  m_pBusCollectionTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
  m_pBusCollectionTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  m_pBusCollectionTable->setTouchDelegate(std::static_pointer_cast<TouchTableViewDelegate>(self));
  m_pBusCollectionTable->setShowsVerticalScrollIndicator(false);
  m_pBusCollectionTable->setShowsHorizontalScrollIndicator(false);
  m_pBusCollectionTable->setBackgroundColor(Color::clear());
  m_pBusCollectionTable->setSeparatorStyle(platform::ui::TableViewCellSeparatorStyle::None);
  auto press = std::make_shared<platform::ui::LongPressGestureRecognizer>();
  press->setMinimumPressDuration(kPressSeconds);
  press->setDelegate(std::static_pointer_cast<platform::ui::GestureRecognizerDelegate>(self));
  auto weak = weakSelf();
  // Wrapping the call in a weak capture keeps the recognizer from holding the strip alive.
  press->addTarget(weak, [weak](platform::ui::GestureRecognizer& recognizer) {
    if (auto strip = weak.lock()) strip->longPressToDo(recognizer);
  });
  m_pBusCollectionTable->addGestureRecognizer(press);
  root->addSubview(m_pBusCollectionTable);

  actIndicator = std::make_shared<platform::ui::ActivityIndicator>(platform::ui::ActivityIndicatorStyle::White);
  actIndicator->setFrame({frame.width() / 2 - 10, frame.height() / 2 - 10, 20, 20});
  actIndicator->setBackgroundColor(Color::rgba(0, 0, 0, 0.6));
  actIndicator->setHidesWhenStopped(true);
  LocalCfg::changeCtrl(actIndicator, 5, 0.16f, 0.35f, 0.65f, 0.5f);
  root->addSubview(actIndicator);

  // askFavBicycleData checks the login again, but refeshCollection does not. This check is what
  // keeps a logged-out user's strip from asking for stops.
  if (ExamplesOfobjects::getUserLogin()) askBusCollectionData();
}

void BusCollectionViewController::viewDidLayoutSubviews() {
  BasicViewController::viewDidLayoutSubviews();
  // The card may resize the view after load; layoutList reloads only when the list's length
  // changed.
  layoutList();
}

void BusCollectionViewController::layoutList() {
  if (!m_pBusCollectionTable) return;
  // Rows run from left to right: the table is made across and turned a
  // quarter anticlockwise. It runs the view's whole length, wherever the card
  // has put the view and however long it made it, so that an item's title
  // is cut by nothing but its own room.
  const Rect bounds = view()->bounds();
  // After the quarter turn, the table's own height runs along the view's width. That height is the
  // list length that itemInput passes to each item as stripLength.
  const double length = bounds.width();
  // Read before the new bounds are set. Laying out again at the same length therefore doesn't
  // reload.
  const bool changed = m_pBusCollectionTable->bounds().height() != length;
  m_pBusCollectionTable->setTransform(platform::ui::Transform::rotation(-std::numbers::pi / 2));
  // Example: a 152 by 80 view gives table bounds of 76 by 152. After the turn, the table is 152
  // wide and 76 tall, leaving 4 points of the view's height unused.
  m_pBusCollectionTable->setBounds({0, 0, bounds.height() - 4, length});
  m_pBusCollectionTable->setCenter({bounds.width() / 2, bounds.height() / 2});
  // The items fit their titles to the list's length.
  if (changed) reload();
}

// ---- the lists ----

void BusCollectionViewController::askBusCollectionData() {
  // The two requests run in parallel and their replies can arrive in either order. Each reply
  // calls showTable with whatever both lists hold at that moment.
  askFavBicycleData();
  refeshCollection();
}

void BusCollectionViewController::askFavBicycleData() {
  if (!ExamplesOfobjects::getUserLogin()) return;
  startIndicator();
  auto weak = weakSelf();
  Account::postRequestInfo({{"appId", "APP_103"}}, appConfig().getServeFavAllQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->stopIndicator();
                             // The list is cleared before the reply is checked, so a failed or
                             // refused reply leaves no stations on the strip.
                             self->bicycles_.clear();
                             // Anything but a success shows no bicycle stations.
                             if (showReply(ReplyOutcome::of(reply, error, "json"), nullptr, ReplyShows::quiet())) {
                               self->bicycles_ = bus::bicycleFavouritesIn(reply, "result");
                               // Only the first two stations get live counts now. The others wait
                               // until scrolling reaches their rows.
                               for (std::size_t i = 0; i < 2 && i < self->bicycles_.size(); ++i)
                                 self->askBicycleData(self->bicycles_[i]);
                             }
                             self->showTable();
                           });
}

void BusCollectionViewController::refeshCollection() {
  startIndicator();
  auto weak = weakSelf();
  Account::postRequestInfo(Record::object(), appConfig().getBusStationAllFavQuery(),
                           [weak](const Record& reply, const platform::net::Error&) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->stopIndicator();
                             // The stop list is replaced by whatever the reply holds, without
                             // checking the error first.
                             self->stops_ = bus::stopFavouritesIn(reply, "result");
                             for (std::size_t i = 0; i < 2 && i < self->stops_.size(); ++i)
                               self->getTimeMsg(self->stops_[i]);
                             self->showTable();
                             // This reply reloads the table and asks the home screen to refresh,
                             // so that the home can show or hide the strip by kShowKey.
                             self->reload();
                             busFrame().refreshMainPage();
                           });
}

void BusCollectionViewController::showTable() {
  auto keys = appKeyValues();
  // With no items, only kShowKey is written. The help page is left alone, and the explanation key
  // stays unset for a later reply.
  if (itemCount() == 0) {
    keys.set(kShowKey, "0");
    return;
  }
  const auto explained = keys.get(kExplanationKey);
  const bool busTileOn = appStore().getFileData(appConfig().getMainPageSqliteFile().value_or(""), kBusTileTag, 1) ==
                         std::optional<std::string>("A");
  // The help is shown at most once: the explanation key is set to "0" here, and the condition
  // needs it missing or empty. It also needs the bus tile's stored setting to be "A".
  if ((!explained || platform::base::isMissingText(*explained)) && busTileOn) {
    keys.set(kExplanationKey, "0");
    if (auto help = busFrame().getBusOptionPage()) help->setHidden(false);
  }
  keys.set(kShowKey, "1");
}

// ---- live data ----

void BusCollectionViewController::askBicycleData(const bus::BicycleFavourite& favourite) {
  // The key is computed before the request, so the reply stores its counts under the favourite
  // that was asked for, even if the list changes meanwhile.
  const std::string key = bicycleKey(favourite);
  startIndicator();
  auto weak = weakSelf();
  Account::postRequestInfo({{"bicyclePosCode", favourite.code}}, appConfig().getPublicBicycleRealData(),
                           [weak, key](const Record& reply, const platform::net::Error& error) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->stopIndicator();
                             if (error.ok()) {
                               // The reply is decoded with the DESKEY value in the app's key
                               // store, or an empty key when there is none.
                               const auto desKey = appKeyValues().get("DESKEY");
                               const auto list = decodeBicycleList(reply, desKey.value_or(""));
                               // Only the first record of the decoded list is read. When the list
                               // is missing or empty, both figures fall back to "-1".
                               const Record* first = list && !list->empty() ? &(*list)[0] : nullptr;
                               auto countOf = [first](const char* name) {
                                 const std::string value = first ? bicycleFigure(*first, name) : "";
                                 return value.empty() ? std::string("-1") : value;
                               };
                               // Any reply without a network error overwrites the station's
                               // counts, even when the decoded list is empty. A network error
                               // leaves the counts it had.
                               self->counts_[key] = {countOf("realCount"), countOf("vacancyCount")};
                             }
                             self->reload();
                           });
}

void BusCollectionViewController::getTimeMsg(const bus::StopFavourite& favourite) {
  const Record parameters = bus::arrivalRequest(favourite.lineId, favourite.lineName, favourite.direction,
                                                favourite.stopId, favourite.stopName, favourite.stopNumber);
  startIndicator();
  auto weak = weakSelf();
  // The reply is the asked favourite's, whatever names it carries.
  Account::postRequestInfo(parameters, appConfig().getBusTimeQuery(),
                           [weak, key = busStopKey(favourite)](const Record& reply, const platform::net::Error& error) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->stopIndicator();
                             // Only the server's answer about the stop counts: a failure,
                             // a refusal or a lapsed login changes no item's arrivals.
                             if (showReply(ReplyOutcome::of(reply, error), nullptr, ReplyShows::quiet()))
                               self->arrivals_[key] = bus::arrivalsIn(reply);
                             // The table reloads even when nothing was stored, and this hides
                             // nothing already shown.
                             self->reload();
                           });
}

Record BusCollectionViewController::resetBicycleData(const bus::BicycleFavourite& favourite) {
  // The name is always present. The other fields are added only when they are non-empty.
  Record record = {{"_name", favourite.name}};
  // What the favourite does not say the map does not get.
  const std::pair<const char*, std::string> known[] = {
      {"_address", favourite.address},
      {"bike_site_code", favourite.code},
      {"coltServPosId", favourite.id},
      {"_location", favourite.longitude.empty() ? "" : favourite.longitude + "," + favourite.latitude}};
  for (const auto& [key, value] : known)
    if (!value.empty()) record.emplace(key, value);
  return record;
}

// ---- the picture frame and the refresh button ----

void BusCollectionViewController::addBackgroundImg() {
  backgroundImg_ = std::make_shared<platform::ui::ImageView>();
  // Takes the view's bounds at the time of the call, so it doesn't follow later resizes.
  backgroundImg_->setFrame(view()->bounds());
  backgroundImg_->setBorderWidth(1);
  backgroundImg_->setBorderColor(Color{0.56, 0.77, 0.98, 1});
  view()->addSubview(backgroundImg_);
}

void BusCollectionViewController::addRefesh() {
  auto picture = platform::render::imageNamed("bus_collectionrefesh");
  // Without the image, the button is still placed, as a 30 by 30 square.
  const platform::base::Size size = picture ? picture->size() : platform::base::Size{30, 30};
  refreshBtn_ = std::make_shared<platform::ui::Button>();
  refreshBtn_->setImage(picture);
  // Its right edge sits on the view's right edge, 70 points down.
  refreshBtn_->setFrame({view()->bounds().width() - size.width, 70, size.width, size.height});
  auto weak = weakSelf();
  refreshBtn_->addTarget(
      weak,
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto strip = weak.lock()) strip->askBusCollectionData();
      },
      platform::ui::ControlEvent::TouchUpInside);
  view()->addSubview(refreshBtn_);
}

// ---- delete mode ----

void BusCollectionViewController::longPressToDo(platform::ui::GestureRecognizer& recognizer) {
  // Acts once per press, when the press is first recognized, not on each movement that follows.
  if (recognizer.state() != platform::ui::GestureState::Began || !m_pBusCollectionTable) return;
  const auto at = recognizer.locationInView(m_pBusCollectionTable.get());
  const auto path = m_pBusCollectionTable->indexPathForRowAtPoint(at);
  // A press over empty space beyond the last row doesn't enter delete mode.
  if (!path || path->row >= itemCount()) return;
  // false means delete mode. The reload rebuilds every item with its close mark.
  m_bLongDelete = false;
  reload();
}

void BusCollectionViewController::tableViewTouchesBegan(TouchTableView&, const platform::ui::TouchSet&,
                                                        const platform::ui::Event&) {
  // In normal mode touches pass through untouched. This is also true of the touch that starts a
  // long press.
  if (m_bLongDelete) return;
  m_bLongDelete = true;
  // The reload takes the touched row's cell away, so this touch selects nothing.
  reload();
}

void BusCollectionViewController::didDeleteItem(DeleteBusItem& item) {
  // Each close mark's tag is its row plus kDeleteTagBase. For example, tag 10001 gives row 2,
  // which is stop 0 when there are two stations.
  const int index = item.tag() - bus::kDeleteTagBase;
  if (index < 0 || index >= itemCount()) return;
  // Rows are split the same way as in askRow and itemInput: stations first, then stops.
  if (index < bicycleCount())
    deleteBicycle(bicycles_[std::size_t(index)]);
  else
    deleteBusStop(stops_[std::size_t(index - bicycleCount())]);
}

void BusCollectionViewController::deleteBicycle(const bus::BicycleFavourite& favourite) {
  // Without its id the server would be left to guess which favourite goes.
  if (favourite.id.empty()) {
    alertAsIs(kDeleteFailed);
    return;
  }
  // The id is copied because the favourite reference points into bicycles_, which may change
  // before the reply.
  const std::string id = favourite.id;
  Record parameters = {{"coltServPosId", id}};
  // The station code is sent only when the favourite has one.
  if (!favourite.code.empty()) parameters.emplace("servPosCode", favourite.code);
  startIndicator();
  auto weak = weakSelf();
  Account::postRequestInfo(parameters, appConfig().getWebServiceDelete(),
                           [weak, id](const Record& reply, const platform::net::Error& error) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->stopIndicator();
                             // Network loss, a lapsed login and a refusal each show their own
                             // alert, and the list stays as it was.
                             if (!showReply(ReplyOutcome::of(reply, error), nullptr,
                                            {.failed = ReplyShow::networkAlert(Account::NetworkAlert::ConnectionLost),
                                             .lapsed = ReplyShow::alert(AlertText::asIs(kDeleteFailed)),
                                             .refused = ReplyShow::alert(AlertText::asIs(kDeleteFailed))}))
                               return;
                             // Removal is by id, not by row. A row shift during the request
                             // therefore can't remove a different favourite, and an id already
                             // gone removes nothing.
                             removeById(self->bicycles_, id);
                             self->afterDeletion();
                           });
}

void BusCollectionViewController::deleteBusStop(const bus::StopFavourite& favourite) {
  if (favourite.id.empty()) {
    alertAsIs(kDeleteFailed);
    return;
  }
  const std::string id = favourite.id;
  startIndicator();
  auto weak = weakSelf();
  Account::postRequestInfo({{"coltStaId", id}}, appConfig().getBusStationCollectionDelete(),
                           [weak, id](const Record& reply, const platform::net::Error& error) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->stopIndicator();
                             // Every way of not deleting says so alike.
                             if (!showReply(ReplyOutcome::of(reply, error), nullptr,
                                            ReplyShows::every(ReplyShow::alert(AlertText::asIs(kDeleteFailed)))))
                               return;
                             // Same rule as for stations: the stop is removed by the id that was
                             // sent.
                             removeById(self->stops_, id);
                             self->afterDeletion();
                           });
}

void BusCollectionViewController::afterDeletion() {
  // Delete mode stays while items remain.
  if (itemCount() == 0) {
    // Delete mode can't outlast the last item. Without this, the next favourites would appear with
    // close marks showing.
    m_bLongDelete = true;
    appKeyValues().set(kShowKey, "0");
    busFrame().refreshMainPage();
  }
  reload();
}

// ---- the table ----

int BusCollectionViewController::bicycleCount() const { return int(bicycles_.size()); }

// This total is the table's row count. Every row index is checked against it before a list is
// indexed.
int BusCollectionViewController::itemCount() const { return bicycleCount() + int(stops_.size()); }

void BusCollectionViewController::askRow(int row) {
  // Rows outside the lists ask nothing, which covers scroll pages past the end.
  if (row < 0 || row >= itemCount()) return;
  if (row < bicycleCount())
    askBicycleData(bicycles_[std::size_t(row)]);
  else
    getTimeMsg(stops_[std::size_t(row - bicycleCount())]);
}

void BusCollectionViewController::reload() {
  // Reloading rebuilds every item from the current lists, counts_, arrivals_ and delete mode.
  if (m_pBusCollectionTable) m_pBusCollectionTable->reloadData();
}

int BusCollectionViewController::numberOfRowsInSection(platform::ui::TableView&, int) { return itemCount(); }

bus::StripItemInput BusCollectionViewController::itemInput(int row) const {
  bus::StripItemInput input;
  input.row = row;
  const int b = bicycleCount();
  // A row outside both lists leaves kind None, and its item gets kOtherItemWidth.
  if (row >= 0 && row < b) {
    input.kind = bus::StripItemInput::Kind::Bicycle;
    input.bicycle = &bicycles_[std::size_t(row)];
    input.counts = liveOf(counts_, bicycleKey(*input.bicycle));
  } else if (row >= b && row - b < int(stops_.size())) {
    input.kind = bus::StripItemInput::Kind::BusStop;
    input.stop = &stops_[std::size_t(row - b)];
    input.arrivals = liveOf(arrivals_, busStopKey(*input.stop));
  }
  // The list's length after the turn. An item's title is fitted to it.
  if (m_pBusCollectionTable) input.stripLength = m_pBusCollectionTable->bounds().height();
  return input;
}

std::shared_ptr<platform::ui::TableViewCell> BusCollectionViewController::cellForRowAtIndexPath(
    platform::ui::TableView&, const IndexPath& path) {
  auto input = itemInput(path.row);
  // Delete mode is the opposite of m_bLongDelete.
  input.deleteMode = !m_bLongDelete;
  input.delegate = std::static_pointer_cast<bus::DeleteBusItemsDelegate>(sharedAs<BusCollectionViewController>());
  input.stripHeight = view()->bounds().height();
  // The input holds pointers into bicycles_, stops_ and the live maps. The item is built while
  // they hold.
  return bus::BusCollectionItem::create(input);
}

double BusCollectionViewController::heightForRowAtIndexPath(platform::ui::TableView&, const IndexPath& path) {
  // Because the table is turned, a row's height is the item's width on screen, and it is worked
  // out from the same input the cell gets.
  return bus::stripItemWidth(itemInput(path.row));
}

void BusCollectionViewController::didSelectRowAtIndexPath(platform::ui::TableView&, const IndexPath& path) {
  // Taps are ignored in delete mode, so a tap can't open a screen while close marks show.
  if (!m_bLongDelete || path.row < 0 || path.row >= itemCount()) return;
  auto nav = busFrame().getMianNav();
  if (!nav) return;
  if (path.row < bicycleCount()) {
    const bus::BicycleFavourite& favourite = bicycles_[std::size_t(path.row)];
    auto screen = ScreenRegistry::shared().create(kBicycleScreen);
    // The screen is pushed even if it isn't a FavoritePlaceTarget. It just isn't given the station
    // first.
    if (!screen) return;
    if (auto* target = dynamic_cast<FavoritePlaceTarget*>(screen.get())) {
      target->setM_iComprehensive(1);
      // std::atof gives 0 for a coordinate that isn't a number.
      target->setSearchGPS(std::atof(favourite.latitude.c_str()), std::atof(favourite.longitude.c_str()));
      target->addBicycleStation(resetBicycleData(favourite));
    }
    nav->pushViewController(screen, true);
    return;
  }
  const bus::StopFavourite& favourite = stops_[std::size_t(path.row - bicycleCount())];
  auto screen = std::make_shared<RealBusTimeViewController>();
  screen->setBusBaseMsgDic({{"busLineName", favourite.lineName}});
  screen->initWithFavStationData(favourite, RealBusTimeViewController::kFromStrip);
  nav->pushViewController(screen, true);
}

void BusCollectionViewController::scrollViewDidScroll(platform::ui::ScrollView& scrollView) {
  // The rows run along the table's own y axis, whatever the turn.
  const long long page = static_cast<long long>(scrollView.contentOffset().y) / static_cast<long long>(kPageLength);
  // m_iMarkAskData starts at 0, so page 0 asks nothing on scroll. Its first items were asked for
  // when the lists came.
  if (page == m_iMarkAskData) return;
  m_iMarkAskData = int(page);
  askRow(int(2 * page));
  askRow(int(2 * page + 1));
}

// ---- the indicator: every request starts it, every reply stops it ----

void BusCollectionViewController::startIndicator() {
  // There is one indicator for all requests. Any reply stops it, even while others are still
  // outstanding.
  if (actIndicator) actIndicator->startAnimating();
}

void BusCollectionViewController::stopIndicator() {
  if (actIndicator) actIndicator->stopAnimating();
}

// True only while the indicator is animating, that is, between a start and the next stop.
bool BusCollectionViewController::isBusy() const { return actIndicator && actIndicator->isAnimating(); }
