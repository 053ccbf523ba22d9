/*
 * Runs the train enquiry form: a three-row table (departure, destination, date) with a Search
 * button under it. On load it asks the server for the sale-day count and its current date. The
 * date row shows that date until a day is picked on the wheel; after that, pickedDateText_ and
 * m_pSelectDateStr hold the picked day. The city rows push one shared CityListViewController, and
 * viewWillAppear copies its pick into m_pGetCityDic under the tapped section's key. Search checks
 * both cities, posts their codes with the query date, and pushes a TrainSearhResultViewController
 * with the reply.
 */
#include "src/intercity/TrainEnquiryViewController.h"

#include <algorithm>

#include "platform/device/usage_report.h"
#include "platform/render/image.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/intercity/CityEntries.h"
#include "src/intercity/CityListViewController.h"
#include "src/intercity/DayPickers.h"
#include "src/intercity/IntercityCommon.h"
#include "src/intercity/TrainSearhResultViewController.h"

using platform::base::Color;
using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::TableView;

namespace {

const Color kBackground = Color::rgba(240, 241, 242);
const Color kCityTitle = Color::rgba(68, 137, 194);
const Color kPlaceholder = Color::rgba(160, 160, 160);

}  // namespace

// ---- creation and loading ----

TrainEnquiryViewController::TrainEnquiryViewController() : waitOverlay_(std::make_unique<WaitOverlay>()) {}

TrainEnquiryViewController::~TrainEnquiryViewController() = default;

void TrainEnquiryViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(kBackground);
  initNav(platform::ui::localized("Train"));
  const double width = view()->frame().width();

  // The height of 250 holds three 80-point rows with zero-height headers (240 in all). The Search
  // button starts at y 250, directly under the table.
  m_pTrainEnquiryTable = std::make_shared<TableView>(platform::ui::TableViewStyle::Plain);
  m_pTrainEnquiryTable->setFrame({0, 0, width, 250});
  m_pTrainEnquiryTable->setBackgroundColor(Color::clear());
  m_pTrainEnquiryTable->setSeparatorStyle(platform::ui::TableViewCellSeparatorStyle::None);
  m_pTrainEnquiryTable->setScrollEnabled(false);
  m_pTrainEnquiryTable->setDataSource(weakAs<TrainEnquiryViewController>());
  m_pTrainEnquiryTable->setDelegate(weakAs<TrainEnquiryViewController>());
  view()->addSubview(m_pTrainEnquiryTable);

  m_pSearchButton = platform::ui::Button::create();
  m_pSearchButton->setFrame({20, 250, width - 40, 45});
  m_pSearchButton->setBackgroundColor(kAppBlue);
  m_pSearchButton->setCornerRadius(3);
  m_pSearchButton->setFont(platform::render::Font::system(20));
  m_pSearchButton->setTitle(platform::ui::localized("Search"));
  // The tap handler holds only a weak pointer, so the button does not keep the screen alive, and a
  // tap after the screen is gone does nothing.
  std::weak_ptr<TrainEnquiryViewController> weak = sharedAs<TrainEnquiryViewController>();
  m_pSearchButton->addTarget(
      weak,
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->inquaryCityMessage();
      },
      platform::ui::ControlEvent::TouchUpInside);
  view()->addSubview(m_pSearchButton);

  // The sale days are requested once per load, after the table exists so the reply can reload it.
  getSearchDay();
}

// ---- the sale days ----

void TrainEnquiryViewController::getSearchDay() {
  // isWaiting reports true from here until the reply hides the overlay.
  waitOverlay_->show(view());
  std::weak_ptr<TrainEnquiryViewController> weak = sharedAs<TrainEnquiryViewController>();
  Account::postRequestInfo(Record::object(), appConfig().getTrainDayQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->waitOverlay_->hide();
                             // When showReply reports the reply unusable, nothing below runs, and
                             // the stored server date and sale-day count stay as they were. A
                             // failure shows the connection-lost message; a lapsed reply shows
                             // nothing.
                             if (!showReply(ReplyOutcome::of(reply, error), nullptr,
                                            {.failed = intercity::connectionLost(), .lapsed = ReplyShow::nothing()}))
                               return;
                             // The server date is stored in the app config, which getSystemTime
                             // reads back.
                             if (!platform::base::isMissing(reply, "currentDate"))
                               appConfig().setServeTime(platform::base::textOf(reply, "currentDate"));
                             // A sale-day count the wheel cannot show leaves the last one.
                             const long days = intercity::integerOf(reply, "trainDay", 0);
                             // A trainDay of 30 is stored. A value of 0, 61, or a missing key
                             // (read as 0) keeps the previous count.
                             if (days >= kMinSaleDays && days <= kMaxSaleDays) appConfig().setTrainDay(int(days));
                             // A day the user has picked meanwhile stays the one that is sent.
                             if (!self->pickedDateText_) self->getSystemTime();
                             // The reload redraws the date row with the new date.
                             if (self->m_pTrainEnquiryTable) self->m_pTrainEnquiryTable->reloadData();
                           });
}

// This copies the stored server date. It runs again whenever the date row is built or a search is
// sent without a pick, so an unpicked query follows the latest server date.
void TrainEnquiryViewController::getSystemTime() { m_pSelectDateStr = appConfig().getServeTime(); }

std::string TrainEnquiryViewController::dateRowText() {
  // Without a pick, building the row also refreshes m_pSelectDateStr as a side effect.
  if (pickedDateText_) return *pickedDateText_;
  getSystemTime();
  return intercity::displayTextOfQueryDate(m_pSelectDateStr);
}

// ---- appearing ----

void TrainEnquiryViewController::viewWillAppear(bool animated) {
  if (auto nav = navigationController()) UICustomNavImage::changeNavigationImg(nav, UICustomNavImage::barImage(), true);
  // m_bMarkCity is false only between tapping a city row and coming back. A pick is therefore
  // taken only on return from the picker, and stored under "0" or "1" by the tapped section. An
  // empty pick keeps the old city.
  if (n_pCityListViewController) {
    auto pick = n_pCityListViewController->returnSelectCity();
    if (!m_bMarkCity && !pick.empty() && selectIndex) m_pGetCityDic[std::to_string(selectIndex->section)] = pick;
  }
  // Setting the flag back stops later appearances, such as a return from the results, from
  // applying the picker's last pick again.
  m_bMarkCity = true;
  if (m_pTrainEnquiryTable) m_pTrainEnquiryTable->reloadData();
  BasicViewController::viewWillAppear(animated);
  // This page-view log is paired with endLogPageView in viewWillDisappear.
  platform::device::UsageReport::beginLogPageView(kPageName);
}

void TrainEnquiryViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  platform::device::UsageReport::endLogPageView(kPageName);
}

// ---- the form ----

std::shared_ptr<platform::ui::TableViewCell> TrainEnquiryViewController::cellForRowAtIndexPath(TableView& table,
                                                                                               const IndexPath& ip) {
  struct RowLook {
    const char* icon;
    const char* title;
    Color titleColor;
    const char* placeholder;
  };
  static const RowLook kRows[] = {
      {"icon_departure", "Departure City", kCityTitle, "Select departure city"},
      {"icon_destination", "Destination city", kCityTitle, "Select destination city"},
      {"icon_time", "Departure Date", Color::rgba(72, 72, 72), ""},
  };
  // The clamp keeps the kRows index in range whatever section the table asks for.
  const int section = std::clamp(ip.section, 0, 2);
  const RowLook& look = kRows[section];
  const double width = table.frame().width();

  // Three rows: each is built afresh, so a reload shows the current state.
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "TrainForm");
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  cell->setBackgroundColor(kBackground);
  auto content = cell->contentView();
  content->setBackgroundColor(kBackground);
  // A white 50-point band sits 15 points down the 80-point row, with grey lines at its top and
  // bottom edges.
  auto band = intercity::makeLine({0, 15, width, 50}, Color::white());
  content->addSubview(band);
  band->addSubview(intercity::makeLine({0, 0, width, 1}, Color::rgba(215, 215, 215)));
  band->addSubview(intercity::makeLine({0, 49, width, 1}, Color::rgba(215, 215, 215)));
  auto icon = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed(look.icon));
  icon->setFrame({11, 10, 30, 30});
  band->addSubview(icon);
  auto title = intercity::lineLabel({50, 13, 100, 24}, platform::render::Font::system(18), look.titleColor);
  title->setText(platform::ui::localized(look.title));
  band->addSubview(title);

  if (section < 2) {
    auto arrow = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed("Customm_arrow1"));
    arrow->setFrame({width - 41, 10, 30, 30});
    band->addSubview(arrow);
    // The value label spans from width-170 to width-40, just left of the arrow at width-41.
    auto value = intercity::lineLabel({width - 170, 13, 130, 24}, platform::render::Font::system(18), Color::black(),
                                      platform::render::TextAlignment::Center);
    const auto city = m_pGetCityDic.find(std::to_string(section));
    // The first element of a pick is the city name. An absent or empty entry shows the grey
    // placeholder instead.
    if (city != m_pGetCityDic.end() && !city->second.empty()) {
      value->setText(city->second[0]);
    } else {
      value->setText(platform::ui::localized(look.placeholder));
      value->setTextColor(kPlaceholder);
    }
    band->addSubview(value);
    return cell;
  }

  // The button is rebuilt with each reload, and m_pDateButton points at the newest one so
  // getSureDate updates the button on screen.
  m_pDateButton = platform::ui::Button::create();
  m_pDateButton->setFrame({width - 190, 8, 168, 37});
  m_pDateButton->setTitleEdgeInsets({4, 5, 6, 10});
  m_pDateButton->setFont(platform::render::Font::system(15));
  // The day with its weekday reads whole: a long weekday ("Wednesday")
  // shrinks the title a little rather than lose the day's middle.
  m_pDateButton->titleLabel()->setAdjustsFontSizeToFitWidth(true);
  m_pDateButton->titleLabel()->setMinimumScaleFactor(0.75);
  m_pDateButton->setTitleColor(*Color::fromHex("#4b4b4b"));
  m_pDateButton->setTitle(dateRowText());
  std::weak_ptr<TrainEnquiryViewController> weak = sharedAs<TrainEnquiryViewController>();
  m_pDateButton->addTarget(
      weak,
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->timeClick();
      },
      platform::ui::ControlEvent::TouchUpInside);
  band->addSubview(m_pDateButton);
  return cell;
}

void TrainEnquiryViewController::didSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
  // Only the city rows open the picker; the date row responds through its own button.
  if (ip.section == 0 || ip.section == 1) goToTrainEnquiryPage(ip);
}

void TrainEnquiryViewController::goToTrainEnquiryPage(const IndexPath& row) {
  // Clearing the flag marks the coming viewWillAppear as a return from the picker, and selectIndex
  // remembers which row was tapped.
  m_bMarkCity = false;
  selectIndex = row;
  // The picker is made once and kept, so viewWillAppear can read the pick made in it.
  if (!n_pCityListViewController) n_pCityListViewController = std::make_shared<CityListViewController>();
  n_pCityListViewController->getCityTag(kTrainCities);
  if (auto nav = navigationController()) nav->pushViewController(n_pCityListViewController, true);
}

// ---- the wheel ----

void TrainEnquiryViewController::timeClick() {
  // The wheel gets the stored sale-day count and the last chosen offset, and calls getSureDate
  // back with the new offset.
  dayWheel_.open(*this, appConfig().getTrainDay(), m_iSelectRow, &TrainEnquiryViewController::getSureDate);
}

void TrainEnquiryViewController::getSureDate(int offset) {
  m_iSelectRow = offset;
  // One offset gives both texts: the one that is sent and the one that is shown. Both stay in step
  // until the next pick.
  m_pSelectDateStr = dayOffsetQueryText(m_iSelectRow);
  pickedDateText_ = dayOffsetDisplayText(m_iSelectRow);
  // The button title is set directly, without reloading the table.
  if (m_pDateButton) m_pDateButton->setTitle(*pickedDateText_);
}

// ---- the search ----

void TrainEnquiryViewController::inquaryCityMessage() {
  auto from = m_pGetCityDic.find("0");
  // A pick needs at least a name and a code, because element 1 is the station code that is sent. A
  // shorter pick counts as no city.
  if (from == m_pGetCityDic.end() || from->second.size() < 2) {
    intercity::showAlert("please select city");
    return;
  }
  auto to = m_pGetCityDic.find("1");
  if (to == m_pGetCityDic.end() || to->second.size() < 2) {
    intercity::showAlert("please select end city");
    return;
  }
  // The search stops when refuseOneCityTwice refuses the pair.
  if (intercity::refuseOneCityTwice(from->second, to->second)) return;
  // Without a picked day, the query date is refreshed from the stored server date just before
  // sending.
  if (!pickedDateText_) getSystemTime();
  Record parameters = {{"fromStation", from->second[1]}, {"toStation", to->second[1]}, {"queryDate", m_pSelectDateStr}};
  waitOverlay_->show(view());
  std::weak_ptr<TrainEnquiryViewController> weak = sharedAs<TrainEnquiryViewController>();
  Account::postRequestInfo(parameters, appConfig().getTrainTicketQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             auto self = weak.lock();
                             if (!self) return;
                             self->waitOverlay_->hide();
                             // Every kind of unusable reply shows a message, and only a usable
                             // reply opens the list.
                             if (showReply(ReplyOutcome::of(reply, error), nullptr,
                                           {.failed = intercity::connectionLost(),
                                            .lapsed = intercity::serverMessage(),
                                            .refused = intercity::serverMessage()}))
                               self->pushToEnquiryPage(reply);
                           });
}

void TrainEnquiryViewController::pushToEnquiryPage(const Record& reply) {
  auto list = std::make_shared<TrainSearhResultViewController>();
  // The list gets the wheel offset and both full picks along with the reply; both map entries
  // exist, since the search checked them.
  list->setM_iSelectDay(m_iSelectRow);
  list->setFormStations(m_pGetCityDic["0"], m_pGetCityDic["1"]);
  list->getTrainResult(reply);
  if (auto nav = navigationController()) nav->pushViewController(list, true);
}

bool TrainEnquiryViewController::isWaiting() const { return waitOverlay_->isShowing(); }
