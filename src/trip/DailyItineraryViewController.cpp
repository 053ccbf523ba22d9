/*
 * Shows the daily commute as four rows: two trips (to work and home) and two saved places (home
 * and office), each folding open to a Delete and a Settings button. Each appearance clears the
 * places and asks the server for both place types, while a trip is fetched only when its row is
 * opened. Replies are kept in two records keyed by type, and places are also written to the app's
 * key-value table. Settings opens either the trip set-up page, once both places exist, or the map
 * picker for a place; Delete sends a removal request and drops the record on success. A count of
 * requests in flight decides when the shared wait overlay goes away, and a logout notice removes
 * the saved place keys.
 */
#include "src/trip/DailyItineraryViewController.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/device/usage_report.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/table_view_cell.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/map/CommonMapViewController.h"
#include "src/trip/LocationSetViewController.h"
#include "src/trip/TripValues.h"

using platform::base::Color;
using platform::base::isMissing;
using platform::base::Record;
using platform::base::textOf;
using platform::ui::IndexPath;
using platform::ui::localized;
using platform::ui::TableView;
using platform::ui::TableViewCell;

namespace {

// The page's viewing time is reported under this name, opened in viewWillAppear and closed in
// viewWillDisappear.
constexpr const char* kPageName = "日常行程";
// Localization keys of the four row titles, by row, looked up with localized when a cell is built.
constexpr const char* kRowTitles[] = {"Go to work", "Go home", "My home", "My office"};
// Image names of the row icons, in the same row order as the titles.
constexpr const char* kRowIcons[] = {"icon_work", "icon_go-home", "icon_my-home", "icon_company"};
// Rows 0 and 1 stand for the trips "A" and "B", rows 2 and 3 for the places "A" and "B".
constexpr const char* kRowTypes[] = {"A", "B", "A", "B"};

// Rows 0 and 1 read and write the trip records; every other row is treated as a place row.
bool isTripRow(int row) { return row == 0 || row == 1; }

// Builds a label with a clear background, so the cell's white shows through, and the given tag.
std::shared_ptr<platform::ui::Label> label(platform::base::Rect frame, const std::string& text,
                                           const platform::render::Font& font, int tag) {
  auto l = platform::ui::makeView<platform::ui::Label>(frame);
  l->setText(text);
  l->setFont(font);
  l->setBackgroundColor(Color::clear());
  l->setTag(tag);
  return l;
}

// Builds an image view from a named image, tagged like the labels.
std::shared_ptr<platform::ui::ImageView> imageView(platform::base::Rect frame, const std::string& image, int tag) {
  auto v = platform::ui::makeView<platform::ui::ImageView>(frame);
  v->setImage(platform::render::imageNamed(image));
  v->setTag(tag);
  return v;
}

}  // namespace

// ---- the commute places in the key-value table ----

std::optional<DailyItineraryViewController::PlaceKeys> DailyItineraryViewController::placeKeysOf(
    const std::string& roadType) {
  // Maps each of the two road types to its longitude, latitude and city key names; any other type
  // gets nullopt, which makes setMyHomeData and forgetPlace do nothing.
  if (roadType == "A") return PlaceKeys{"companylongitude", "companylatitute", "companyCity"};
  if (roadType == "B") return PlaceKeys{"homelongitude", "homelatitute", "homeCity"};
  return std::nullopt;
}

// Copies a place's coordinates and city name, as text, into the key-value table under the keys of
// its road type.
void DailyItineraryViewController::setMyHomeData(const Record& place) {
  const auto saved = trip::SavedPlace::fromRecord(place);
  auto keys = placeKeysOf(saved.roadType);
  if (!keys) return;
  auto table = appKeyValues();
  table.set(keys->longitude, saved.longitudeText);
  table.set(keys->latitude, saved.latitudeText);
  table.set(keys->city, saved.cityName);
}

namespace {
// Removes all three keys of the road type, so a later reader finds the place unset.
void forgetPlace(const std::string& roadType) {
  if (auto keys = DailyItineraryViewController::placeKeysOf(roadType))
    for (const char* key : {keys->longitude, keys->latitude, keys->city}) appKeyValues().remove(key);
}
}  // namespace

void DailyItineraryViewController::forgetPlacesOnLogout() {
  // Kept across calls: a second call removes the earlier observer first, so only one logout
  // handler stays registered however often this runs.
  static platform::base::ObserverToken token = 0;
  auto& center = platform::base::NotificationCenter::defaultCenter();
  if (token) center.removeObserver(token);
  // On logout both place types leave the key-value table, with no controller needed.
  token = center.addObserver(kNoticeLoginOut, [](const platform::base::Notification&) {
    forgetPlace("A");
    forgetPlace("B");
  });
}

// ---- creation and loading ----

DailyItineraryViewController::DailyItineraryViewController()
    : ViewController(kClassName),
      m_pDailyMyHomeDic(std::make_unique<Record>(Record::object())),
      m_pGoHomeAndJobDic(std::make_unique<Record>(Record::object())),
      m_pProgressHUD(std::make_unique<WaitOverlay>()) {
  // Ties the table from the interface file to this member; it can stay null, which is why every
  // use of the table below checks it first.
  outlets().bind("m_pDailyItinerarTable", m_pDailyItinerarTable);
  // The rows start below the navigation bar, as on the other pages.
  setEdgesForExtendedLayout(platform::ui::RectEdge::None);
  setAutomaticallyAdjustsScrollViewInsets(false);
}

DailyItineraryViewController::~DailyItineraryViewController() = default;

void DailyItineraryViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  setTitle(localized("Daily schedule"));
  // The back button holds the controller weakly, so the button does not keep it alive.
  std::weak_ptr<DailyItineraryViewController> weak = sharedAs<DailyItineraryViewController>();
  navigationItem().setLeftBarButtonItem(CustomView::backBarButtonWithTarget(weak, [weak] {
    if (auto self = weak.lock()) self->backToFatherView();
  }));
  // The controller is the table's own source and delegate: the row and cell methods below answer
  // it.
  if (m_pDailyItinerarTable) {
    auto self = sharedAs<DailyItineraryViewController>();
    m_pDailyItinerarTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    m_pDailyItinerarTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  } else {
    platform::base::logWarning("DailyItineraryViewController: the interface file gave no table");
  }
}

// ---- appearing ----

void DailyItineraryViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) {
    UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
    nav->setNavigationBarHidden(false, true);
  }
  // A fresh appearance may show one alert again; placeReply lets only the first failing reply of
  // this round show.
  m_iControlLoginCount = 0;
  // Every row starts folded on each appearance.
  selectIndex.reset();
  if (m_pDailyItinerarTable) m_pDailyItinerarTable->reloadData();
  *m_pDailyMyHomeDic = Record::object();
  // Two requests go out together, so the wait count reaches 2 and the overlay stays until both
  // have answered.
  getMyHomeAndCompanyMsg("A");
  getMyHomeAndCompanyMsg("B");
  platform::device::UsageReport::beginLogPageView(kPageName);
}

void DailyItineraryViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  platform::device::UsageReport::endLogPageView(kPageName);
}

void DailyItineraryViewController::backToFatherView() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- the places ----

void DailyItineraryViewController::getMyHomeAndCompanyMsg(const std::string& roadType) {
  // Counts one request in flight; placeReply's hideProgress balances it.
  showProgress();
  // Captured weakly: a reply arriving after the controller is gone is ignored.
  std::weak_ptr<DailyItineraryViewController> weak = sharedAs<DailyItineraryViewController>();
  Account::postRequestInfo({{"roadType", roadType}}, appConfig().getDailyRoadQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->placeReply(reply, error);
                           });
}

void DailyItineraryViewController::placeReply(const Record& reply, const platform::net::Error& error) {
  // Counted first, whatever the reply holds, so the overlay still goes away on failure.
  hideProgress();
  // The two places are asked side by side: one alert or prompt for both.
  const auto once = [this](const ReplyShow& show) {
    return ReplyShow::run([this, show] {
      // The first failing reply sets the count to 1 and shows; when both place requests fail, the
      // second finds 1 and shows nothing.
      if (m_iControlLoginCount != 0) return;
      m_iControlLoginCount = 1;
      show.show({}, sharedAs<ViewController>());
    });
  };
  // Returns unless showReply lets the reply through; a failure or an empty reply alerts and a
  // lapsed login prompts, each at most once per appearance.
  if (!showReply(ReplyOutcome::of(reply, error, "json"), nullptr,
                 {.failed = once(ReplyShow::networkAlert()),
                  .empty = once(ReplyShow::networkAlert()),
                  .lapsed = once(ReplyShow::loginPromptLeaving())}))
    return;
  // Only the first RETDATA entry is read, and only when it is an object; anything else leaves the
  // place unset, though the table is still reloaded.
  if (const Record* place = trip::firstOf(reply, "RETDATA"); place && place->is_object()) {
    // Kept as it came: the set-up pages are handed the places as records.
    (*m_pDailyMyHomeDic)[trip::SavedPlace::fromRecord(*place).roadType] = *place;
    // Also written to the key-value table under its type's keys.
    setMyHomeData(*place);
  }
  if (m_pDailyItinerarTable) m_pDailyItinerarTable->reloadData();
}

// ---- the trips ----

void DailyItineraryViewController::getGoHomeOrJobMsg(const std::string& tripType) {
  // Called on every opening of a trip row, so a trip is fetched anew each time it unfolds.
  showProgress();
  std::weak_ptr<DailyItineraryViewController> weak = sharedAs<DailyItineraryViewController>();
  Account::postRequestInfo({{"roadType", tripType}}, appConfig().getDailySettingQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->tripReply(reply, error);
                           });
}

void DailyItineraryViewController::tripReply(const Record& reply, const platform::net::Error& error) {
  hideProgress();
  // Only an empty reply and a lapsed login have shows here, and unlike the place replies they are
  // not limited to one per appearance.
  if (!showReply(ReplyOutcome::of(reply, error), sharedAs<ViewController>(),
                 {.empty = ReplyShow::networkAlert(), .lapsed = ReplyShow::loginPromptLeaving()}))
    return;
  const auto result = reply.find("result");
  // A missing, non-object or empty result keeps the old record for this type and skips the reload.
  if (result == reply.end() || !result->is_object() || result->empty()) return;
  (*m_pGoHomeAndJobDic)[trip::DailyTrip::fromRecord(*result).type] = *result;
  if (m_pDailyItinerarTable) m_pDailyItinerarTable->reloadData();
}

// ---- rows ----

const Record* DailyItineraryViewController::recordOfRow(int row) const {
  // Rows outside 0 to 3 have no record.
  if (row < 0 || row > 3) return nullptr;
  // Trip rows read the trip records and place rows the places, both by the row's type letter: row
  // 1 reads trip B, row 3 place B.
  const Record& records = isTripRow(row) ? *m_pGoHomeAndJobDic : *m_pDailyMyHomeDic;
  auto it = records.find(kRowTypes[row]);
  // An entry that is not an object counts as missing.
  return it == records.end() || !it->is_object() ? nullptr : &*it;
}

void DailyItineraryViewController::reloadRow(int row) {
  // Reloads the one row so its height and cell are asked again after selectIndex changes.
  if (m_pDailyItinerarTable)
    m_pDailyItinerarTable->reloadRowsAtIndexPaths({IndexPath{0, row}}, platform::ui::TableViewRowAnimation::Automatic);
}

double DailyItineraryViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  // Only the open row is tall enough to show the button strip.
  return selectIndex && selectIndex->row == indexPath.row ? kUnfoldedHeight : kFoldedHeight;
}

void DailyItineraryViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  const int row = indexPath.row;
  // Tapping the row that is already open folds it.
  if (selectIndex && selectIndex->row == row) {
    selectIndex.reset();
    reloadRow(row);
  } else {
    // Opening a trip row asks for its trip; the reply reloads the table when it lands.
    if (isTripRow(row)) getGoHomeOrJobMsg(kRowTypes[row]);
    // The previously open row is folded and reloaded first, so at most one row is open.
    if (selectIndex) {
      const int folded = selectIndex->row;
      selectIndex.reset();
      reloadRow(folded);
    }
    selectIndex = IndexPath{0, row};
    reloadRow(row);
  }
  // Scrolls only as far as needed to show the tapped row.
  table.scrollToRowAtIndexPath(indexPath, platform::ui::TableViewScrollPosition::None, true);
}

std::shared_ptr<TableViewCell> DailyItineraryViewController::cellForRowAtIndexPath(TableView&,
                                                                                   const IndexPath& indexPath) {
  // Clamped so the row arrays are never indexed out of range: a row of 5 is drawn as row 3.
  const int row = std::clamp(indexPath.row, 0, 3);
  const bool unfolded = selectIndex && selectIndex->row == row;
  const double width = screenWidth();
  auto cell =
      std::make_shared<TableViewCell>(platform::ui::TableViewCellStyle::Default, unfolded ? "second" : "DailyItinerar");
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  auto content = cell->contentView();
  content->setBackgroundColor(Color::white());

  auto arrow = CustommButton::create();
  arrow->m_pMark = true;
  // The arrow only marks the fold state and takes no touches.
  arrow->setUserInteractionEnabled(false);
  // A folded row has only the separator, icon, title and arrow.
  if (!unfolded) {
    // A one-point separator at y 58, under the icon and title.
    auto line = platform::ui::makeView<platform::ui::View>({0, 58, width, 1});
    line->setBackgroundColor(kSeparatorGrey);
    content->addSubview(line);
    content->addSubview(imageView({10, 14, 30, 30}, kRowIcons[row], 1111));
    content->addSubview(
        label({50, 14, 240, 30}, localized(kRowTitles[row]), platform::render::Font::boldSystem(17), 2222));
    arrow->setFrame({width - 40, 19, 20, 20});
    arrow->setBackgroundImage(platform::render::imageNamed("customm_iconHigh"));
    content->addSubview(arrow);
    return cell;
  }

  // The button strip covers y 59 to 116, under the title part.
  auto strip = imageView({0, 59, width, 57}, "daily_childcell.png", 0);
  strip->setBackgroundColor(Color::rgba(214, 216, 216));
  content->addSubview(strip);
  content->addSubview(imageView({10, 14, 30, 30}, kRowIcons[row], 11111));
  const auto titleFont = platform::render::Font::boldSystem(17);
  const Record* record = recordOfRow(row);
  if (isTripRow(row)) {
    content->addSubview(label({50, 14, 240, 30}, localized(kRowTitles[row]), titleFont, 22222));
  } else {
    // The title and the address under it each one whole line high, the pair
    // centred on the icon, both above the buttons' strip.
    const auto addressFont = platform::render::Font::system(10);
    // One measured space per font gives each font's line height.
    const double titleHeight = platform::render::measureText(" ", titleFont).height;
    const double addressHeight = platform::render::measureText(" ", addressFont).height;
    // Centres the pair on y 29, the icon's middle: with a 20-high title and a 12-high address, top
    // is 29 - 34 / 2 = 12. It never goes above the cell's top.
    const double top = std::max(0.0, 29 - (titleHeight + 2 + addressHeight) / 2);
    content->addSubview(label({50, top, 100, titleHeight}, localized(kRowTitles[row]), titleFont, 22222));
    content->addSubview(label({50, top + titleHeight + 2, width - 120, addressHeight},
                              record ? trip::SavedPlace::fromRecord(*record).address() : "", addressFont, 3333));
  }
  arrow->setFrame({width - 40, 14, 20, 20});
  arrow->setBackgroundImage(platform::render::imageNamed("customm_iconNormal"));
  content->addSubview(arrow);

  std::weak_ptr<DailyItineraryViewController> weak = sharedAs<DailyItineraryViewController>();
  // Button 0 is Delete and button 1 is Settings; their tags, kDeleteTag and kDeleteTag + 1, carry
  // the choice to settingItinerar.
  for (int i = 0; i < 2; ++i) {
    auto button = CustommButton::create();
    button->m_pMark = true;
    // Positions scale with width from a 320-wide layout: at 320 the buttons start at x 20 and 179,
    // each 119 wide; at 375 the second starts near 206 and each is about 139 wide.
    button->setFrame({20 + 159.0 * i * width / 320, 73, 119 * width / 320, 29});
    button->setBackgroundColor(Color::rgba(245, 246, 247));
    LocalCfg::changeCtrl(button, 3, 0.61f, 0.62f, 0.62f, 1);
    button->setFont(platform::render::Font::system(14));
    button->setTag(kDeleteTag + i);
    // Settings is always black; Delete turns grey when the row has no record, yet it still calls
    // settingItinerar, which then does nothing.
    const bool deletable = i == 1 || record != nullptr;
    button->setTitle(localized(i == 0 ? "Delete" : "Settings"));
    button->setTitleColor(deletable ? Color::black() : Color::gray());
    button->addTarget(
        weak,
        [weak](platform::ui::Control& sender, const platform::ui::Event*) {
          // Acts on touch-down, reading the choice from the sender's tag.
          if (auto self = weak.lock()) self->settingItinerar(sender.tag());
        },
        platform::ui::ControlEvent::TouchDown);
    content->addSubview(button);
  }
  return cell;
}

// ---- the buttons of the unfolded row ----

void DailyItineraryViewController::settingItinerar(int tag) {
  // Buttons exist only on the open row; with no row open the tap does nothing.
  if (!selectIndex) return;
  const int row = selectIndex->row;
  if (isTripRow(row)) {
    if (tag == kSettingsTag) {
      // Setting up a trip needs both places. With none at all, or with no A, it prompts for home;
      // with no B it prompts for office. The checks run in this order.
      if (m_pDailyMyHomeDic->empty())
        askMissingPlace(kNoHomeTag);
      else if (!m_pDailyMyHomeDic->contains("B"))
        askMissingPlace(kNoOfficeTag);
      else if (!m_pDailyMyHomeDic->contains("A"))
        askMissingPlace(kNoHomeTag);
      else
        openTripSetup(row);
    } else if (tag == kDeleteTag && recordOfRow(row)) {
      // Delete on a trip row sends only when the trip exists.
      getDelseteDailyDataResult();
    }
    return;
  }
  // For a place row, row 2 opens the picker in mode 1 and row 3 in mode 2, the same modes
  // askMissingPlace uses for home and office.
  if (tag == kSettingsTag)
    pushToLoctionMap(row - 1);
  else if (tag == kDeleteTag)
    if (const Record* place = recordOfRow(row)) getDeleteSettingData(*place);
}

void DailyItineraryViewController::askMissingPlace(int tag) {
  std::weak_ptr<DailyItineraryViewController> weak = sharedAs<DailyItineraryViewController>();
  const char* message =
      tag == kNoHomeTag ? "No home location set yet. Set up now?" : "No office location set yet. Set up now?";
  // Button 0 is OK; Cancel, or a controller that is gone, does nothing.
  showQuestion("Alert", AlertText::key(message), {"OK", "Cancel"}, tag, [weak, tag](int button) {
    auto self = weak.lock();
    if (!self || button != 0) return;
    self->pushToLoctionMap(tag == kNoHomeTag ? 1 : 2);
  });
}

void DailyItineraryViewController::openTripSetup(int row) {
  // The set-up page gets the row, both places and the trip record (null when the trip is not set
  // yet), and is presented in its own navigation controller.
  auto setup = std::make_shared<LocationSetViewController>();
  setup->getSettingLocation(row);
  setup->getMyHomeOrCompany(*m_pDailyMyHomeDic);
  setup->getDailyData(recordOfRow(row));
  presentViewController(UICustomNavImage::addNavgationWithPushPage(setup), true);
}

void DailyItineraryViewController::pushToLoctionMap(int mode) {
  auto picker = std::make_shared<CommonMapViewController>();
  picker->recordSettingLocation(mode);
  // Pushed only when there is a navigation controller, but the picker is handed the places either
  // way.
  if (auto nav = navigationController()) nav->pushViewController(picker, true);
  picker->getSettingPage(*m_pDailyMyHomeDic);
}

// ---- deleting ----

void DailyItineraryViewController::getDelseteDailyDataResult() {
  // Sends only when a trip row is open and has a record.
  if (!selectIndex || !isTripRow(selectIndex->row)) return;
  const Record* setUp = recordOfRow(selectIndex->row);
  if (!setUp) return;
  showProgress();
  std::weak_ptr<DailyItineraryViewController> weak = sharedAs<DailyItineraryViewController>();
  // The request names the trip by its row letter and the trip's id.
  Account::postRequestInfo({{"tripType", kRowTypes[selectIndex->row]},
                            {"tripScheId", trip::DailyTrip::fromRecord(*setUp).id},
                            {"editType", "del"}},
                           appConfig().getDailyPlanAddOrDelete(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->tripDeleteReply(reply, error);
                           });
}

void DailyItineraryViewController::tripDeleteReply(const Record& reply, const platform::net::Error& error) {
  hideProgress();
  const auto refused = ReplyShow::alert(AlertText::asIs(kTripDeleteRefusedText));
  // A lapsed login and a refusal show the same fixed text.
  if (!showReply(ReplyOutcome::of(reply, error, "json"), nullptr, {.lapsed = refused, .refused = refused})) return;
  // The record to drop is taken from the row that is open when the answer arrives.
  deleteSettingData();
  ExamplesOfobjects::showMessageAlert(AlertText::key("Successfully removed."));
  if (m_pDailyItinerarTable) m_pDailyItinerarTable->reloadData();
}

// For a trip row the record is only dropped locally; for a place row a place deletion request is
// sent instead.
void DailyItineraryViewController::deleteSettingData() {
  if (!selectIndex) return;
  const int row = selectIndex->row;
  if (isTripRow(row))
    m_pGoHomeAndJobDic->erase(kRowTypes[row]);
  else if (const Record* place = recordOfRow(row))
    getDeleteSettingData(*place);
}

void DailyItineraryViewController::getDeleteSettingData(const Record& place) {
  const auto saved = trip::SavedPlace::fromRecord(place);
  // Captured by value into the reply, so the erase uses this place's type whatever row is open by
  // then.
  const std::string roadType = saved.roadType;
  showProgress();
  std::weak_ptr<DailyItineraryViewController> weak = sharedAs<DailyItineraryViewController>();
  Account::postRequestInfo({{"coltRoadId", saved.id},
                            {"roadType", roadType},
                            {"roadName", saved.roadName},
                            {"USERID", ExamplesOfobjects::getUserVQJUserID()},
                            {"editType", "del"}},
                           appConfig().getDailyAddOrDelete(),
                           [weak, roadType](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->placeDeleteReply(roadType, reply, error);
                           });
}

void DailyItineraryViewController::placeDeleteReply(const std::string& roadType, const Record& reply,
                                                    const platform::net::Error& error) {
  hideProgress();
  const auto refused = ReplyShow::alert(AlertText::key("Delete failed."));
  if (!showReply(ReplyOutcome::of(reply, error), nullptr, {.lapsed = refused, .refused = refused})) return;
  // Drops the place by the type captured at request time.
  m_pDailyMyHomeDic->erase(roadType);
  // The set-up must not plan from a place the user has just removed.
  forgetPlace(roadType);
  ExamplesOfobjects::showMessageAlert(AlertText::key("Successfully removed."));
  if (m_pDailyItinerarTable) m_pDailyItinerarTable->reloadData();
}

// ---- the wait overlay ----

// One overlay for every request on its way: it goes when the last answer is in.
void DailyItineraryViewController::showProgress() {
  // Each request adds one, and the overlay is shown again even if it is already up.
  ++pendingRequests_;
  m_pProgressHUD->show(view());
}

void DailyItineraryViewController::hideProgress() {
  // The count never goes below zero, so an extra hide cannot leave it negative.
  if (pendingRequests_ > 0) --pendingRequests_;
  // Hides only when no request remains: after two sends and one reply the count is 1, so the
  // overlay stays.
  if (pendingRequests_ == 0) m_pProgressHUD->hide();
}

// Reports the overlay's own state, not the request count.
bool DailyItineraryViewController::isWaiting() const { return m_pProgressHUD->isShowing(); }
