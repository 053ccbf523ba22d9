/*
 * Asks the server for the lines passing one stop and shows them in a scroll view: a header with
 * their count, then one card per line. viewWillAppear runs searchAction every time. searchAction
 * skips while a request is still pending, shows the wait overlay and posts the stop name. The
 * answer reaches handleReply through a weak pointer, so a screen that has closed drops it.
 * handleReply groups the lines, with at most two directions per line, rebuilds the header and has
 * initUI redraw every card from a running y offset; a tap on a direction row pushes the real-time
 * screen through goToRealTimeVC.
 */
#include "src/bus/BSDetailViewController.h"

#include <fmt/core.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/bus/BusArrivalText.h"
#include "src/bus/RealBusTimeViewController.h"

using platform::base::Color;
using platform::base::isMissing;
using platform::base::Record;
using platform::base::Rect;
using platform::base::textOf;
using platform::render::Font;

namespace {

// The grey used for the card borders and for the dividers that addLineCell draws.
Color cardGrey() { return Color::rgba(217, 217, 217); }

}  // namespace

// The wait overlay is made once here and reused for every request.
BSDetailViewController::BSDetailViewController()
    : BasicViewController(""), m_pProgressHUD(std::make_unique<WaitOverlay>()) {}

BSDetailViewController::~BSDetailViewController() = default;

// Only the stop's name is kept, and it is the only value searchAction sends.
void BSDetailViewController::setBusBaseMsgDic(const Record& input) { stopName_ = bus::NamedStop::of(input).name; }

void BSDetailViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(UICustomColor::hexStringToColor("F4F4F4", 1));
  BasicViewController::initNav(title());
  // The scroll view sits 10 points in from each side and starts at y 50, under the 50-point header
  // that handleReply adds. On a 667-point view it is 568 points tall.
  const double height = view()->bounds().height();
  _scrolleView = std::make_shared<platform::ui::ScrollView>();
  _scrolleView->setFrame({10, 50, screenWidth() - 20, height - 99});
  _scrolleView->setShowsVerticalScrollIndicator(true);
  view()->addSubview(_scrolleView);
}

void BSDetailViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  // Querying on every appearance is what refreshes the arrivals after coming back from a pushed
  // screen.
  searchAction();
}

void BSDetailViewController::searchAction() {
  if (request_ && !request_->finished()) return;  // the one on its way answers for both
  // The groups empty as the request goes out, and only a reply that lists lines fills them again.
  passingBus.clear();
  m_pProgressHUD->show(view());
  // The callback holds only a weak pointer, so a pending request never keeps the screen alive, and
  // an answer that arrives after the screen is gone is ignored.
  std::weak_ptr<BSDetailViewController> weak = sharedAs<BSDetailViewController>();
  request_ = Account::postCancellableRequest({{"STATION_NAME", stopName_}}, appConfig().getBusStationDetailsQuery(),
                                             [weak](const Record& reply, const platform::net::Error& error) {
                                               if (auto self = weak.lock()) self->handleReply(reply, error);
                                             });
}

void BSDetailViewController::handleReply(const Record& reply, const platform::net::Error& error) {
  // The overlay hides first, for every outcome, including the ones that return early below.
  m_pProgressHUD->hide();
  // A lapsed login asks the user to log in again and the lines shown before
  // stay, as they do for a failed request; any other reply lists its lines.
  if (!showReply(ReplyOutcome::of(reply, error), sharedAs<BSDetailViewController>(),
                 {.cancelled = ReplyShow::networkAlert(),
                  .empty = ReplyShow::networkAlert(),
                  .refused = ReplyShow::proceed()}))
    return;
  passingBus.clear();
  // One group a line, in reply order, with at most its two directions.
  for (auto& line : bus::passingLinesIn(reply)) {
    // A line joins the first group with its lineId that still has room; otherwise it starts a new
    // group. Example: lines A, B, A, A give [A, A], [B], [A], because the third A finds the first
    // group already full.
    bool joined = false;
    for (auto& group : passingBus)
      if (group.front().lineId == line.lineId && group.size() < 2) {
        group.push_back(line);
        joined = true;
        break;
      }
    if (!joined) passingBus.push_back({std::move(line)});
  }
  // The previous header is removed so that repeated replies do not stack headers on top of each
  // other.
  if (header_) header_->removeFromSuperview();
  header_ = std::make_shared<platform::ui::View>(Rect{0, 0, screenWidth(), 50});
  header_->setBackgroundColor(Color::white());
  header_->addSubview(makeLabel({10, 0, screenWidth() - 20, 50}, Font::system(17), Color::black(), headerText()));
  view()->addSubview(header_);
  initUI();
}

std::string BSDetailViewController::headerText() const {
  // The count is of groups, so a line listed with both of its directions counts once.
  return fmt::format(" 共有{}路公交 {}", passingBus.size(), stopName_);
}

void BSDetailViewController::initUI() {
  // The subviews are copied first because removing them changes the list being walked. Every reply
  // redraws all cards from nothing.
  for (auto& view : std::vector(_scrolleView->subviews())) view->removeFromSuperview();
  const double w = screenWidth();
  double u = 0;
  for (const auto& lines : passingBus) {
    // Layout traced from u = 0. A one-way card spans 12 to 98, with its title at 12 to 52, a
    // divider at 52 and a row button covering 52 to 87; u ends at 96, so the next card starts at
    // 108, leaving a 10-point gap. A two-way card spans 12 to 142, and u ends at 140.
    auto card =
        std::make_shared<platform::ui::View>(Rect{0, u + 12, w - 20, lines.size() == 2 ? kTwoWayCard : kOneWayCard});
    card->setBackgroundColor(Color::white());
    card->setBorderWidth(1);
    card->setBorderColor(cardGrey());
    _scrolleView->addSubview(card);
    auto title = makeLabel({20, u + 12, w - 40, 40}, Font::system(16), Color::rgba(24, 24, 24),
                           lines[0].lineName + "公交 - " + lines[0].stopName);
    title->setTag(4444);
    _scrolleView->addSubview(title);
    u += 40;
    addLineCell(u + 12);
    if (lines.size() == 2) {
      // With two directions, the first row points right for direction "1" and the second for
      // anything but "2".
      addToRightCell(lines[0], lines[0].direction == "1", u);
      addLineCell(u + 56);
      addToRightCell(lines[1], lines[1].direction != "2", u + 44);
      u += 88;
    } else {
      const std::string& flag = lines[0].direction;
      // A single direction other than "1" or "2" gets no row, but its 44 points are still taken.
      if (flag == "1" || flag == "2") addToRightCell(lines[0], flag == "1", u);
      u += 44;
    }
    u += 12;
  }
  // The scrollable content ends 40 points below the last card.
  _scrolleView->setContentSize({w - 20, u + 40});
}

void BSDetailViewController::addLineCell(double y) {
  auto line = std::make_shared<platform::ui::View>(Rect{0, y, screenWidth() - 20, 1});
  line->setBackgroundColor(cardGrey());
  _scrolleView->addSubview(line);
}

// y is the row's base: its button covers y + 12 to y + 47 and the arrow covers y + 22 to y + 46.
void BSDetailViewController::addToRightCell(const bus::PassingLine& line, bool right, double y) {
  const double w = screenWidth();
  auto arrow = std::make_shared<platform::ui::ImageView>(
      platform::render::imageNamed(right ? "bus_arrive_right" : "bus_arrive_left"));
  arrow->setFrame({20, y + 22, 24, 24});
  _scrolleView->addSubview(arrow);
  // The next bus over the direction's end stops, each label as high as its
  // line, the pair centred on the arrow as the 20- and 15-point boxes at
  // y + 17 and y + 37 were: a lower box cuts the line's lower half away.
  const Font arrivalFont = Font::system(15), endsFont = Font::system(14);
  const double arrivalHeight = std::ceil(platform::render::fontMetrics(arrivalFont).height);
  const double endsHeight = std::ceil(platform::render::fontMetrics(endsFont).height);
  // Example: if the two line heights sum to 35, top is y + 17 and the pair ends at y + 52, centred
  // on y + 34.5.
  const double top = y + 34.5 - (arrivalHeight + endsHeight) / 2;
  _scrolleView->addSubview(
      makeLabel({60, top, w - 110, arrivalHeight}, arrivalFont, Color::black(), bus::stopDetailsText(line.next)));
  // Two long stop names shrink a little rather than lose the end stop's name.
  auto ends = makeLabel({60, top + arrivalHeight, w - 110, endsHeight}, endsFont, Color::rgba(108, 108, 108),
                        line.startStop + " - " + line.endStop);
  ends->setAdjustsFontSizeToFitWidth(true);
  ends->setMinimumScaleFactor(0.8);
  _scrolleView->addSubview(ends);
  auto more = std::make_shared<platform::ui::ImageView>(platform::render::imageNamed("Customm_arrow"));
  more->setFrame({w - 50, y + 19, 28, 28});
  _scrolleView->addSubview(more);
  auto button = CustommButton::create();
  button->setFrame({0, y + 12, w - 20, 35});
  std::weak_ptr<BSDetailViewController> weak = sharedAs<BSDetailViewController>();
  // The row's line is captured by value, so the tap still opens the right line after passingBus
  // has been rebuilt.
  button->addTarget(
      weak,
      [weak, line](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->goToRealTimeVC(line);
      },
      platform::ui::ControlEvent::TouchUpInside);
  _scrolleView->addSubview(button);
}

void BSDetailViewController::goToRealTimeVC(const bus::PassingLine& line) {
  bus::StopFavourite at;
  at.lineName = line.lineName;
  // The direction is reduced to its leading integer and written back as digits.
  at.direction = std::to_string(bus::leadingInteger(line.direction));
  at.stopName = line.stopName;
  at.stopNumber = line.stopNumber;
  auto screen = std::make_shared<RealBusTimeViewController>();
  screen->setHidesBottomBarWhenPushed(true);
  screen->setBusBaseMsgDic({{"busLineName", line.lineName}});
  screen->initWithFavStationData(at, RealBusTimeViewController::kFromStopDetails);
  // Without a navigation controller nothing is pushed.
  if (auto nav = navigationController()) nav->pushViewController(screen, true);
}
