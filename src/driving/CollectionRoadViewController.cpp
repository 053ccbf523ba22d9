/*
 * Runs the road picker from a route's points to its saved choice. getRoadLonLat clears the old
 * rows and ticks and starts the collector. The collector posts kNoticeRoloadNameList, and
 * namesArrived copies the list into m_pRoadNameAry and shows the table. Ticks live in
 * m_pSeleceRoadDic, keyed by row, and the table's cells and toggleRow read and write them.
 * collectionData turns the ticks back into roads and either posts them to the commute set-up or
 * sends them to the server. The observer, the check buttons and the request reply hold the
 * controller weakly.
 */
#include "src/driving/CollectionRoadViewController.h"

#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/touch.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/driving/TrafficRules.h"
#include "src/map/GetRoadNameFromMap.h"

using platform::base::Color;
using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::TableView;

namespace {

constexpr const char* kCellIdentifier = "CollectionRoadCell";

std::string rowKey(int row) { return std::to_string(row); }

}  // namespace

// ---- creation and loading ----

CollectionRoadViewController::CollectionRoadViewController(std::shared_ptr<GetRoadNameFromMap> collector)
    : PathPlanningOfMap(kClassName),
      m_pGetRoadNameFromMap(collector ? std::move(collector) : std::make_shared<GetRoadNameFromMap>()),
      waitOverlay_(std::make_unique<WaitOverlay>()) {
  // The outlet and action names must match those in the interface file; "loadView" fills
  // m_pLoadView, which the wait overlay covers when it is there.
  outlets().bind("m_pCollectionRoadTab", m_pCollectionRoadTab);
  outlets().bind("m_pWhiteBackView", m_pWhiteBackView);
  outlets().bind("loadView", m_pLoadView);
  actions().add("collectionData", [this](platform::ui::Object&) { collectionData(); });
  actions().add("cancelCollection", [this](platform::ui::Object&) { cancelCollection(); });
}

CollectionRoadViewController::~CollectionRoadViewController() {
  // Drops the list observer added in viewDidLoad, which was registered under an owner pointer that
  // equals this.
  platform::base::NotificationCenter::defaultCenter().removeObserver(this);
}

void CollectionRoadViewController::viewDidLoad() {
  PathPlanningOfMap::viewDidLoad();
  std::weak_ptr<CollectionRoadViewController> weak = sharedAs<CollectionRoadViewController>();
  // The owner passed last shares the controller's lifetime but points at this, so
  // removeObserver(this) in the destructor finds the entry.
  platform::base::NotificationCenter::defaultCenter().addObserver(
      kNoticeRoloadNameList,
      [weak](const platform::base::Notification& n) {
        auto self = weak.lock();
        if (!self) return;
        // Every collector posts under this name: only our own one's list is ours.
        auto list = std::any_cast<std::shared_ptr<const Record>>(&n.object);
        if (!list || !*list || list->get() != self->m_pGetRoadNameFromMap->m_pRoadNameAry().get()) return;
        self->namesArrived(**list);
      },
      std::shared_ptr<const void>(weak.lock(), this));
  // Without a table, names still arrive and the overlay still hides, but nothing is listed.
  if (m_pCollectionRoadTab) {
    auto self = sharedAs<CollectionRoadViewController>();
    m_pCollectionRoadTab->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
    m_pCollectionRoadTab->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
    // The table stays hidden until namesArrived has rows to show.
    m_pCollectionRoadTab->setHidden(true);
  } else {
    platform::base::logWarning("CollectionRoadViewController: the interface file gave no table");
  }
}

// ---- collecting ----

void CollectionRoadViewController::getRoadLonLat(const Record& points, int mode) {
  // Loading the view first runs viewDidLoad, which registers the observer before the collector can
  // post its names.
  view();  // the observer and the overlay's holder come with the view
  mode_ = mode;
  // The points go to the collector before getRoadName(0) starts the lookups at the first point,
  // after the old state is cleared and the overlay is up.
  m_pGetRoadNameFromMap->getRoadLatAndLongData(points);
  m_pRoadNameAry.clear();
  // Row numbers of another route would tick roads the user never chose.
  m_pSeleceRoadDic.clear();
  // The reload empties any table still on screen from the earlier route.
  if (m_pCollectionRoadTab) m_pCollectionRoadTab->reloadData();
  waitOverlay_->show(m_pLoadView ? m_pLoadView : view());
  m_pGetRoadNameFromMap->getRoadName(0);
}

void CollectionRoadViewController::namesArrived(const Record& roads) {
  // A copy: the collector empties its own list on its next run.
  m_pRoadNameAry.clear();
  // A reply that is not an array leaves zero rows, yet the table is still shown.
  if (roads.is_array())
    for (const auto& road : roads) m_pRoadNameAry.push_back(road);
  waitOverlay_->hide();
  if (!m_pCollectionRoadTab) return;
  m_pCollectionRoadTab->setHidden(false);
  // The table is inset 30 on each side and 140 from the top, and its height comes from
  // roadTableHeight of the row count.
  m_pCollectionRoadTab->setFrame(
      {30, 140, screenWidth() - 60, driving::roadTableHeight(static_cast<int>(m_pRoadNameAry.size()))});
  m_pCollectionRoadTab->reloadData();
}

// ---- choosing ----

bool CollectionRoadViewController::isChosen(int row) const {
  // A row counts as ticked only when its key is present with non-missing text.
  auto it = m_pSeleceRoadDic.find(rowKey(row));
  return it != m_pSeleceRoadDic.end() && !platform::base::isMissingText(it->second);
}

void CollectionRoadViewController::toggleRow(int row) {
  // A row outside the current list, such as one from a cell drawn before the list changed, is
  // ignored.
  if (row < 0 || size_t(row) >= m_pRoadNameAry.size()) return;
  if (isChosen(row))
    m_pSeleceRoadDic.erase(rowKey(row));
  else
    m_pSeleceRoadDic[rowKey(row)] = rowKey(row);
  if (!m_pCollectionRoadTab) return;
  // Only a cell the table returns is repainted; any other cell is painted when it is next made in
  // cellForRowAtIndexPath.
  if (auto cell = m_pCollectionRoadTab->cellForRowAtIndexPath({0, row})) showChosen(*cell, row);
}

void CollectionRoadViewController::showChosen(platform::ui::TableViewCell& cell, int row) const {
  const bool chosen = isChosen(row);
  // The check button is found by its tag, so row 3's button carries tag 203.
  if (auto check = std::dynamic_pointer_cast<CustommButton>(cell.contentView()->viewWithTag(kCheckTagBase + row))) {
    check->setImage(chosen ? platform::render::imageNamed("rental_cellSelect") : nullptr);
    check->m_pMark = !chosen;
  }
  cell.textLabel()->setTextColor(chosen ? kAppBlue : Color::black());
}

// ---- saving ----

std::vector<Record> CollectionRoadViewController::chosenRoads() const {
  std::vector<Record> roads;
  // The map orders its keys as text, so rows 10 and 2 come out as "10" then "2": the roads follow
  // that order, not the table's.
  for (const auto& [key, value] : m_pSeleceRoadDic) {
    if (platform::base::isMissingText(value)) continue;
    const auto row = std::stoul(key);
    if (row < m_pRoadNameAry.size()) roads.push_back(m_pRoadNameAry[row]);  // a row past the list is skipped
  }
  return roads;
}

void CollectionRoadViewController::collectionData() {
  const auto roads = chosenRoads();
  // When nothing is ticked, an alert is shown and no notification or request is sent.
  if (roads.empty()) {
    ExamplesOfobjects::showMessageAlert(AlertText::key(kNoChoiceText));
    return;
  }
  // In commute set-up mode the roads are posted, the picker closes, and then a second notice asks
  // for the details page to go; no request is made.
  if (mode_ == CollectionRoadTarget::kCommuteSetup) {
    auto& center = platform::base::NotificationCenter::defaultCenter();
    center.post(kNoticeSelectRoloadName, Record(roads));
    cancelCollection();
    center.post(kNoticeRemoveDetailsPage);
    return;
  }
  saveFavourites(roads);
}

void CollectionRoadViewController::saveFavourites(const std::vector<Record>& roads) {
  // The server saves for the session's user; the id goes along as the method has it.
  Record parameters = {{"pubUserId", ExamplesOfobjects::getUserVQJUserID()},
                       {"ROADS_JSON", driving::roadsJson(roads)},
                       {"roadType", "D"}};
  // The overlay stays up until handleSaveReply hides it.
  waitOverlay_->show(m_pLoadView ? m_pLoadView : view());
  std::weak_ptr<CollectionRoadViewController> weak = sharedAs<CollectionRoadViewController>();
  Account::postRequestInfo(parameters, appConfig().getRoadAdd(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             // A reply that arrives after the picker is gone is dropped.
                             if (auto self = weak.lock()) self->handleSaveReply(reply, error);
                           });
}

void CollectionRoadViewController::handleSaveReply(const Record& reply, const platform::net::Error& error) {
  waitOverlay_->hide();
  // A cancelled request too shows the alert: the choices stay for another try.
  // The server words its answer, yes or no.
  const auto outcome = ReplyOutcome::of(reply, error);
  const auto words = ReplyShow::serverMessage();
  // When showReply returns false, the picker stays open with its ticks; otherwise the server's
  // message is shown and the picker closes.
  if (!showReply(outcome, nullptr, {.cancelled = ReplyShow::networkAlert(), .lapsed = words, .refused = words})) return;
  ExamplesOfobjects::showMessageAlert(AlertText::fromServer(outcome.message));
  cancelCollection();
}

void CollectionRoadViewController::cancelCollection() {
  // The isViewLoaded check keeps a close before loading from creating the view just to remove it.
  if (isViewLoaded()) view()->removeFromSuperview();
}

void CollectionRoadViewController::touchesEnded(const platform::ui::TouchSet& touches, const platform::ui::Event&) {
  // A touch on the panel or the table reports that subview, so only touches on the backdrop itself
  // close the picker.
  for (const auto& touch : touches)
    if (touch && touch->view() == view()) {
      cancelCollection();
      return;
    }
}

// ---- table ----

int CollectionRoadViewController::numberOfRowsInSection(TableView&, int) { return int(m_pRoadNameAry.size()); }

double CollectionRoadViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

std::shared_ptr<platform::ui::TableViewCell> CollectionRoadViewController::cellForRowAtIndexPath(
    TableView&, const IndexPath& indexPath) {
  // Cells are not reused: each check button carries its row in its tag.
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, kCellIdentifier);
  const int row = indexPath.row;
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  cell->setBackgroundColor(Color::rgba(229, 229, 229));
  cell->textLabel()->setFont(platform::render::Font::boldSystem(18));
  cell->textLabel()->setBackgroundColor(Color::clear());
  // A row past the list still gets a cell and a check button, but no text.
  if (row >= 0 && size_t(row) < m_pRoadNameAry.size())
    cell->textLabel()->setText(platform::base::textOf(m_pRoadNameAry[size_t(row)], "roadName"));
  auto check = CustommButton::create();
  // The check is 24 high in a 59-high row, so a top of 17.5 centres it: (59 − 24) / 2.
  check->setFrame({screenWidth() - 110, 17.5, 24, 24});
  check->setTag(kCheckTagBase + row);
  // The row is captured by value, so each button toggles the row it was made for; the weak pointer
  // lets a button outlive the picker harmlessly.
  std::weak_ptr<CollectionRoadViewController> weak = sharedAs<CollectionRoadViewController>();
  check->addTarget(
      weak,
      [weak, row](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->toggleRow(row);
      },
      platform::ui::ControlEvent::TouchUpInside);
  cell->contentView()->addSubview(check);
  // Painting the current tick here keeps ticks visible on cells that are made again after
  // scrolling.
  showChosen(*cell, row);
  return cell;
}

void CollectionRoadViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  // A tap on the row and a tap on its check button share toggleRow, so both flip the same tick.
  toggleRow(indexPath.row);
}
