/*
 * Lists the user's server-kept road favourites and the city's hot spots from one reply, hands a
 * picked row's place to getInfo, and deletes favourites on the server. viewDidLoad wires the table
 * and calls requestData; handleReply refills favArray and addressArray and reloads, and the
 * data-source methods then read both arrays. loggedIn_ decides whether a favourites section exists
 * and sits at section 0. A delete runs from the button tag through delAction and deleteDataBy to
 * handleDeleteReply. Every reply reaches the screen through a weak pointer, so a closed screen
 * ignores it.
 */
#include "src/trip/UsualAddressViewController.h"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/trip/TripValues.h"

using platform::base::Color;
using platform::base::isMissing;
using platform::base::Record;
using platform::base::textOf;
using platform::ui::IndexPath;
using platform::ui::TableView;

namespace {

// Delete buttons carry this base plus their row, and the tap handler subtracts it again: tag 7003
// means favourite row 3.
constexpr int kDeleteButtonTagBase = 7000;

// The one interface file of the hot-spot row, read once.
std::shared_ptr<const platform::ui::Nib> hotSpotRowFile() {
  // The static is set up once, on the first call, and the result is kept even when loading failed,
  // so a failed file is not read again.
  static std::shared_ptr<const platform::ui::Nib> file = [] {
    auto& views = platform::ui::ClassRegistry::shared();
    // The cell class is registered under its name before the file is loaded, so the file's row can
    // be made as a UsualAddressCell.
    views.addIfMissing<UsualAddressCell>("UsualAddressCell");
    platform::ui::NibOwner nobody;
    auto loaded = platform::ui::Nib::load("UsualAddressCell", nobody);
    if (!loaded.ok()) platform::base::logError("UsualAddressCell: {}", loaded.error);
    return std::shared_ptr<const platform::ui::Nib>(loaded.nib);
  }();
  return file;
}

}  // namespace

// The outlets are filled by name only when the cell comes from the interface file; a cell built in
// code keeps both labels null.
UsualAddressCell::UsualAddressCell() : TableViewCell(platform::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  outlets().bind("scenicNameLab", scenicNameLab);
  outlets().bind("scenicAddrLab", scenicAddrLab);
}

// ---- creation and loading ----

UsualAddressViewController::UsualAddressViewController()
    : BasicViewController(kClassName),
      favArray(std::make_unique<Record>(Record::array())),
      addressArray(std::make_unique<Record>(Record::array())),
      m_pProgressHUD(std::make_unique<WaitOverlay>()) {
  // Stays null unless the interface file supplies the table.
  outlets().bind("listTable", listTable);
}

UsualAddressViewController::~UsualAddressViewController() = default;

void UsualAddressViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  initNav(platform::ui::localized("Common address"));
  loggedIn_ = ExamplesOfobjects::getUserLogin();
  // Without a table no rows are registered and nothing is asked of the server.
  if (!listTable) {
    platform::base::logWarning("UsualAddressViewController: the interface file gave no table");
    return;
  }
  // The controller serves as both data source and delegate through its own shared pointer.
  auto self = sharedAs<UsualAddressViewController>();
  listTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(self));
  listTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(self));
  auto blank = std::make_shared<platform::ui::View>();
  blank->setFrame({0, 0, screenWidth(), 15});
  listTable->setTableHeaderView(blank);
  // When the file did not load, no factory is registered and hotSpotCell builds a bare cell whose
  // labels are null.
  if (auto file = hotSpotRowFile()) {
    listTable->registerCellFactory(UsualAddressCell::kReuseIdentifier,
                                   [file]() -> std::shared_ptr<platform::ui::TableViewCell> {
                                     auto cell = std::dynamic_pointer_cast<UsualAddressCell>(
                                         file->instantiatePrototype(UsualAddressCell::kReuseIdentifier).view);
                                     // A prototype of another type gives null rather than a cell
                                     // of the wrong kind.
                                     if (!cell) return nullptr;
                                     // The file's labels go into the content view, which would otherwise lie over them.
                                     cell->movePartsIntoContentView();
                                     return cell;
                                   });
  }
  requestData();
}

void UsualAddressViewController::requestData() {
  Record parameters = Record::object();
  // Logged out, the request carries no parameters.
  if (loggedIn_) parameters["pubUserId"] = ExamplesOfobjects::getUserVQJUserID();
  m_pProgressHUD->show(view());
  // The overlay stays up until handleReply hides it; the weak pointer lets a reply for a closed
  // screen do nothing.
  std::weak_ptr<UsualAddressViewController> weak = sharedAs<UsualAddressViewController>();
  Account::postRequestInfo(parameters, appConfig().getCommonAddressnQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleReply(reply, error);
                           });
}

void UsualAddressViewController::handleReply(const Record& reply, const platform::net::Error& error) {
  // The overlay goes first, whatever the outcome, and both lists are then emptied so no rows of an
  // earlier reply remain.
  m_pProgressHUD->hide();
  *favArray = Record::array();
  *addressArray = Record::array();
  // A refusal leaves the list empty; the user hears why (the server's words, or the network text).
  if (showReply(ReplyOutcome::of(reply, error), sharedAs<platform::ui::ViewController>(),
                {.lapsed = ReplyShow::loginPromptLeaving(),
                 .refused = ReplyShow::serverMessage(Account::kNetworkFailureText)})) {
    // Copies only the object items of the array under key; a missing key or a non-array value adds
    // nothing, and [{...}, 5, {...}] adds two rows.
    auto append = [&reply](const char* key, Record& into) {
      auto list = reply.find(key);
      if (list == reply.end() || !list->is_array()) return;
      for (const auto& item : *list)
        if (item.is_object()) into.push_back(item);
    };
    // Favourites are read only when logged in, since only then does a favourites section exist;
    // logged out, any RETDATA is ignored.
    if (loggedIn_) append("RETDATA", *favArray);
    append("SCENICRECOM", *addressArray);
  }
  // The reload runs after a failure too, so the emptied lists show as an empty table.
  if (listTable) listTable->reloadData();
}

// True from requestData or deleteDataBy until their reply hides the overlay.
bool UsualAddressViewController::isWaiting() const { return m_pProgressHUD->isShowing(); }

// ---- the table ----

bool UsualAddressViewController::isFavouriteSection(int section) const { return loggedIn_ && section == 0; }

// Logged in: favourites in section 0 and hot spots in section 1; logged out: a single hot-spot
// section.
int UsualAddressViewController::numberOfSectionsInTableView(TableView&) { return loggedIn_ ? 2 : 1; }

int UsualAddressViewController::numberOfRowsInSection(TableView&, int section) {
  if (favArray->empty() && addressArray->empty()) return 0;
  // Every section but the favourites one reads the hot spots, so section 0 logged out and section
  // 1 logged in both show addressArray.
  return int(isFavouriteSection(section) ? favArray->size() : addressArray->size());
}

double UsualAddressViewController::heightForHeaderInSection(TableView&, int) { return kHeaderHeight; }

// Builds a new header on each call: a hairline on top, a 25-point icon at x 10 and a title from x
// 38 to the screen edge, with the icon and title chosen by section.
std::shared_ptr<platform::ui::View> UsualAddressViewController::viewForHeaderInSection(TableView&, int section) {
  const double width = screenWidth();
  auto header = std::make_shared<platform::ui::View>();
  header->setFrame({0, 0, width, kHeaderHeight});
  header->setBackgroundColor(Color::white());
  auto line = std::make_shared<platform::ui::View>();
  line->setFrame({0, 0, width, 0.5});
  line->setBackgroundColor(Color::rgba(200, 200, 200));
  header->addSubview(line);
  const bool favourites = isFavouriteSection(section);
  auto icon = std::make_shared<platform::ui::ImageView>(
      platform::render::imageNamed(favourites ? "fav_black" : "commonAddress"));
  icon->setFrame({10, 9, 25, 25});
  icon->setBackgroundColor(Color::white());
  header->addSubview(icon);
  auto title = std::make_shared<platform::ui::Label>();
  title->setFrame({38, 0, width - 38, kHeaderHeight});
  title->setText(favourites ? kFavouritesTitle : kHotSpotsTitle);
  header->addSubview(title);
  return header;
}

double UsualAddressViewController::heightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  // Favourite rows have a fixed height; hot-spot rows grow with their address.
  return isFavouriteSection(indexPath.section) ? kFavouriteRowHeight : hotSpotHeight(indexPath.row);
}

// Measures the address against a new prototype row, whose label gives the font and width and whose
// height gives the space around the label. A 64-high row with a 20-high label leaves 44: a 40-high
// address gives 84, a 10-high one gives 54, which is raised to the 64 minimum. A row out of range,
// a missing file or a missing label gets the minimum.
double UsualAddressViewController::hotSpotHeight(int row) const {
  if (row < 0 || row >= int(addressArray->size())) return kMinHotSpotRowHeight;
  const auto spot = trip::HotSpot::fromRecord((*addressArray)[std::size_t(row)]);
  auto file = hotSpotRowFile();
  auto probe = file ? std::dynamic_pointer_cast<UsualAddressCell>(
                          file->instantiatePrototype(UsualAddressCell::kReuseIdentifier).view)
                    : nullptr;
  if (!probe || !probe->scenicAddrLab) return kMinHotSpotRowHeight;
  const auto& label = *probe->scenicAddrLab;
  const std::string address = spot.address.value_or("");
  const double fitted = platform::render::measureText(address, label.font(), label.frame().width()).height;
  return std::max(kMinHotSpotRowHeight, fitted + probe->frame().height() - label.frame().height());
}

std::shared_ptr<platform::ui::TableViewCell> UsualAddressViewController::cellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath) {
  return isFavouriteSection(indexPath.section) ? favouriteCell(table, indexPath.row)
                                               : hotSpotCell(table, indexPath.row);
}

std::shared_ptr<platform::ui::TableViewCell> UsualAddressViewController::favouriteCell(TableView& table, int row) {
  // New cells get a delete button once; a reused cell finds its button again among the content
  // view's subviews, taking the last one found.
  auto cell = table.dequeueReusableCellWithIdentifier("cell");
  std::shared_ptr<platform::ui::Button> deleteButton;
  if (!cell) {
    cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "cell");
    cell->textLabel()->setFont(platform::render::Font::system(15));
    cell->textLabel()->setTextColor(Color::rgba(159, 159, 159));
    deleteButton = std::make_shared<platform::ui::Button>();
    deleteButton->setImage(platform::render::imageNamed("del_gray"));
    deleteButton->setFrame({screenWidth() - 44, 0, 44, 44});
    // The handler holds the controller weakly and reads the row from the tag at tap time, so a
    // button on a reused cell deletes the row the cell now shows.
    std::weak_ptr<UsualAddressViewController> weak = sharedAs<UsualAddressViewController>();
    deleteButton->addTarget(
        weak,
        [weak](platform::ui::Control& sender, const platform::ui::Event*) {
          if (auto self = weak.lock()) self->delAction(sender.tag() - kDeleteButtonTagBase);
        },
        platform::ui::ControlEvent::TouchUpInside);
    cell->contentView()->addSubview(deleteButton);
  } else {
    for (const auto& part : cell->contentView()->subviews())
      if (auto button = std::dynamic_pointer_cast<platform::ui::Button>(part)) deleteButton = button;
  }
  // The tag is set on every call because a reused cell may last have shown another row.
  if (deleteButton) deleteButton->setTag(kDeleteButtonTagBase + row);
  // An out-of-range row keeps whatever text the cell already had.
  if (row >= 0 && row < int(favArray->size()))
    cell->textLabel()->setText(trip::SavedPlace::fromRecord((*favArray)[std::size_t(row)]).roadName);
  return cell;
}

std::shared_ptr<platform::ui::TableViewCell> UsualAddressViewController::hotSpotCell(TableView& table, int row) {
  auto cell = std::dynamic_pointer_cast<UsualAddressCell>(
      table.dequeueReusableCellWithIdentifier(UsualAddressCell::kReuseIdentifier));
  // The bare cell built here has null labels, so each label is checked before use.
  if (!cell) cell = std::make_shared<UsualAddressCell>();
  if (row < 0 || row >= int(addressArray->size())) return cell;
  const auto spot = trip::HotSpot::fromRecord((*addressArray)[std::size_t(row)]);
  if (cell->scenicNameLab) cell->scenicNameLab->setText(spot.name);
  if (cell->scenicAddrLab) {
    const std::string address = spot.address.value_or("");
    auto frame = cell->scenicAddrLab->frame();
    const double fitted = platform::render::measureText(address, cell->scenicAddrLab->font(), frame.width()).height;
    // The address label becomes multi-line and takes the measured height, never less than its
    // current height: 20 high with a 35-high address gives 35.
    cell->scenicAddrLab->setNumberOfLines(0);
    cell->scenicAddrLab->setFrame({frame.x(), frame.y(), frame.width(), std::max(frame.height(), fitted)});
    cell->scenicAddrLab->setText(address);
  }
  return cell;
}

// ---- picking ----

std::optional<Record> UsualAddressViewController::placeOfRow(const IndexPath& indexPath) const {
  // Favourites copy geoLat, geoLon and cityName, and roadName as name, leaving out absent or null
  // fields; hot spots copy their coordinates as texts and add the default city and any non-empty
  // name.
  Record place = Record::object();
  if (isFavouriteSection(indexPath.section)) {
    if (indexPath.row < 0 || indexPath.row >= int(favArray->size())) return std::nullopt;
    const Record& favourite = (*favArray)[std::size_t(indexPath.row)];
    for (auto [from, to] :
         {std::pair{"geoLat", "geoLat"}, {"geoLon", "geoLon"}, {"cityName", "cityName"}, {"roadName", "name"}})
      if (auto it = favourite.find(from); it != favourite.end() && !it->is_null()) place[to] = *it;
  } else {
    if (indexPath.row < 0 || indexPath.row >= int(addressArray->size())) return std::nullopt;
    const Record& spot = (*addressArray)[std::size_t(indexPath.row)];
    for (const char* key : {"geoLat", "geoLon"}) {
      // A key without a number is left out. With the check below, logged in, 0.5 truncates to 0
      // and -5 stays -5, so both are dropped, while 23.9 is kept.
      auto degrees = trip::numberUnder(spot, key);
      if (!degrees) continue;
      // A logged-in user's hot spots near 0 degrees are taken for absent.
      if (loggedIn_ && std::trunc(*degrees) < 1) continue;
      place[key] = platform::base::valueText(spot[key]);
    }
    // Every hot spot is given the same default city.
    place["cityName"] = kDefaultCity;
    if (const auto name = trip::HotSpot::fromRecord(spot).name; !name.empty()) place["name"] = name;
  }
  // Without both coordinates the place would stand at 0, 0: nothing to hand back.
  if (!trip::numberUnder(place, "geoLat") || !trip::numberUnder(place, "geoLon")) return std::nullopt;
  return place;
}

void UsualAddressViewController::didSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) {
  // Deselected first, so the highlight clears even when no place is handed back.
  table.deselectRowAtIndexPath(indexPath, true);
  auto place = placeOfRow(indexPath);
  if (!place) {
    showTextOnly(*this, AlertText::key(kNoPositionText));
    return;
  }
  // A null getInfo is skipped, yet the screen still goes back.
  if (getInfo) getInfo(*place);
  backToFatherView();
}

// ---- deleting a favourite ----

void UsualAddressViewController::delAction(int row) {
  // Rows out of range and favourites without an id send no request.
  if (row < 0 || row >= int(favArray->size())) return;
  const auto favourite = trip::SavedPlace::fromRecord((*favArray)[std::size_t(row)]);
  if (favourite.id.empty()) return;
  deleteDataBy(favourite.id);
}

void UsualAddressViewController::deleteDataBy(const std::string& favouriteId) {
  // The overlay stays up until handleDeleteReply, and the list changes only once the server
  // agrees.
  m_pProgressHUD->show(view());
  std::weak_ptr<UsualAddressViewController> weak = sharedAs<UsualAddressViewController>();
  Account::postRequestInfo({{"coltRoadId", favouriteId}}, appConfig().getRoadDelet(),
                           [weak, favouriteId](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleDeleteReply(favouriteId, reply, error);
                           });
}

void UsualAddressViewController::handleDeleteReply(const std::string& favouriteId, const Record& reply,
                                                   const platform::net::Error& error) {
  m_pProgressHUD->hide();
  // A lapsed login and a refusal show the same failure toast, and nothing is removed.
  const auto refused = ReplyShow::toast(AlertText::asIs(kDeleteFailedText));
  if (!showReply(ReplyOutcome::of(reply, error), sharedAs<platform::ui::ViewController>(),
                 {.lapsed = refused, .refused = refused}))
    return;
  // The row is found again by its id: other rows may have gone meanwhile.
  for (std::size_t row = 0; row < favArray->size(); ++row) {
    if (trip::SavedPlace::fromRecord((*favArray)[row]).id != favouriteId) continue;
    favArray->erase(row);
    if (listTable) {
      // When both lists end up empty the table is reloaded; otherwise only the deleted favourite
      // fades out of section 0.
      if (favArray->empty() && addressArray->empty())
        listTable->reloadData();
      else
        listTable->deleteRowsAtIndexPaths({IndexPath::forRow(int(row), 0)}, platform::ui::TableViewRowAnimation::Fade);
    }
    break;
  }
  // The success notice shows even when the id is no longer in the list.
  showTextOnly(*this, AlertText::asIs(kDeletedText));
}
