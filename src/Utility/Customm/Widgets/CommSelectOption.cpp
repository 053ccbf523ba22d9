#include "src/Utility/Customm/Widgets/CommSelectOption.h"

#include <fmt/core.h>

#include <algorithm>

#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Color;
using platform::base::Rect;
using platform::render::Font;
using platform::render::imageNamed;
using platform::ui::Button;
using platform::ui::ControlEvent;
using platform::ui::ControlState;

namespace {

const Color kChosenTitle = Color::rgba(87, 151, 222);
const Color kOtherTitle = Color::rgba(155, 155, 155);
const Font kImageTabFont = Font::system(15);

// The tab pictures draw the strip's rounded ends: the first picture's box
// starts, and the third picture's box ends, this share of the picture's
// width inside it (8.5 of its 107 points).
constexpr double kTabPictureClear = 8.5 / 107;
// Room a title keeps on each side within the box its tab draws.
constexpr double kTabTitleRoom = 6;

struct TabPlace {
  Rect frame;
  // Left and right: the part of the frame the tab's picture leaves clear.
  double clearLeft = 0, clearRight = 0;
};

double clearLeftShare(size_t i) { return i == 0 ? kTabPictureClear : 0; }
double clearRightShare(size_t i) { return i == 2 ? kTabPictureClear : 0; }

// Each tab a share W / n of the width, unless a title would then run past
// the box its picture draws (an English title, say): then each box is as
// wide as its title needs, the room left over shared alike, within the ends
// the shared widths draw the strip at. A tab's frame takes in the part its
// picture leaves clear.
std::vector<TabPlace> imageTabPlaces(const std::vector<double>& titleWidths, double W, double y) {
  const size_t n = titleWidths.size();
  const float share = float(W) / float(n);
  std::vector<TabPlace> places;
  bool fits = true;
  for (size_t i = 0; i < n; ++i) {
    const double x = double(float(i) * share), w = double(share);
    // A title stands in the middle of its frame.
    const double clear = std::max(clearLeftShare(i), clearRightShare(i)) * w;
    if (titleWidths[i] + 2 * kTabTitleRoom > w - 2 * clear) fits = false;
    places.push_back({Rect{x, y, w, 30}, 0, 0});
  }
  if (fits) return places;

  const double left = clearLeftShare(0) * share, right = W - clearRightShare(n - 1) * share;
  double needed = 0;
  for (double t : titleWidths) needed += t + 2 * kTabTitleRoom;
  const double spare = (right - left) - needed;
  double drawnStart = left;
  for (size_t i = 0; i < n; ++i) {
    const double need = titleWidths[i] + 2 * kTabTitleRoom;
    // Titles that cannot all show share the width by what they need.
    const double box = spare >= 0 ? need + spare / double(n) : (right - left) * need / needed;
    const double w = box / (1 - clearLeftShare(i) - clearRightShare(i));
    const double x = drawnStart - clearLeftShare(i) * w;
    places[i] = {Rect{x, y, w, 30}, clearLeftShare(i) * w, clearRightShare(i) * w};
    drawnStart += box;
  }
  return places;
}

}  // namespace

std::shared_ptr<CommSelectOption> CommSelectOption::initWihtUI(
    const std::shared_ptr<platform::ui::ViewController>& page, unsigned optionType,
    const std::vector<std::string>& titles, float frameY) {
  auto strip = std::make_shared<CommSelectOption>();
  strip->targetControl_ = page;
  strip->areaCount_ = int(titles.size());
  if (!page) return strip;
  if (optionType == 0)
    strip->buildImageTabs(titles, frameY);
  else if (optionType == 1)
    strip->buildTitledButtons(titles, frameY);
  return strip;
}

void CommSelectOption::buildImageTabs(const std::vector<std::string>& titles, float frameY) {
  auto page = targetControl_.lock();
  std::vector<double> titleWidths;
  for (const auto& title : titles) titleWidths.push_back(platform::render::measureText(title, kImageTabFont).width);
  const auto places = imageTabPlaces(titleWidths, screenWidth(), double(frameY));
  std::weak_ptr<CommSelectOption> weak = sharedAs<CommSelectOption>();
  for (size_t i = 0; i < titles.size(); ++i) {
    auto button = Button::create(platform::ui::ButtonType::Custom);
    button->setTag(kImageTabTag + int(i));
    button->setFont(kImageTabFont);
    button->setFrame(places[i].frame);
    // The title stands in the middle of the box the picture draws.
    if (places[i].clearLeft > 0 || places[i].clearRight > 0)
      button->setTitleEdgeInsets({0, places[i].clearLeft, 0, places[i].clearRight});
    button->setTitle(titles[i]);
    if (i == 0) {
      button->setBackgroundImage(imageNamed("tab_select_11"), ControlState::Normal);
      button->setBackgroundImage(imageNamed("tab_select_11"), ControlState::Highlighted);
      button->setTitleColor(Color::white());
    } else {
      button->setTitleColor(Color::black());
      button->setBackgroundImage(imageNamed(fmt::format("tab_select_0{}", i + 1)), ControlState::Normal);
      button->setBackgroundImage(imageNamed(fmt::format("tab_select_1{}", i + 1)), ControlState::Highlighted);
    }
    button->addTarget(
        weak,
        [weak](platform::ui::Control& sender, const platform::ui::Event*) {
          if (auto self = weak.lock()) self->clickEvent(static_cast<Button&>(sender));
        },
        ControlEvent::TouchUpInside);
    page->view()->addSubview(button);
  }
}

void CommSelectOption::buildTitledButtons(const std::vector<std::string>& titles, float frameY) {
  auto page = targetControl_.lock();
  const double W = screenWidth();
  const float width = float(W) / float(titles.size());
  std::weak_ptr<CommSelectOption> weak = sharedAs<CommSelectOption>();
  for (size_t i = 0; i < titles.size(); ++i) {
    auto button = Button::create(platform::ui::ButtonType::Custom);
    button->setTag(kTitledTag + int(i));
    button->setFont(Font::system(18));
    button->setFrame(Rect{double(float(i) * width), double(frameY), double(width), 42});
    button->setTitle(titles[i]);
    button->setTitleColor(i == 0 ? kChosenTitle : kOtherTitle);
    button->addTarget(
        weak,
        [weak](platform::ui::Control& sender, const platform::ui::Event*) {
          if (auto self = weak.lock()) self->navTypeBtnPress(static_cast<Button&>(sender));
        },
        ControlEvent::TouchUpInside);
    page->view()->addSubview(button);
  }
  // The underline and the separator sit at the top of the page whatever
  // frameY is; the underline's width divides a fixed 320 points.
  if (!lineLabel_) {
    const int count = int(titles.size());
    const double underlineWidth = count > 0 ? double(320 / count - 30) : 0;
    lineLabel_ = platform::ui::makeView<platform::ui::Label>(Rect{15, 38, underlineWidth, 4});
  }
  lineLabel_->setBackgroundColor(kChosenTitle);
  page->view()->addSubview(lineLabel_);
  auto separator = platform::ui::makeView<platform::ui::Label>(Rect{0, 41.5, W, 1});
  separator->setBackgroundColor(Color::rgba(191, 191, 191));
  page->view()->addSubview(separator);
}

std::shared_ptr<Button> CommSelectOption::buttonWithTag(int tag) const {
  auto page = targetControl_.lock();
  if (!page || !page->isViewLoaded()) return nullptr;
  return std::dynamic_pointer_cast<Button>(page->view()->viewWithTag(tag));
}

void CommSelectOption::clickEvent(Button& tapped) {
  for (int i = 0; i < areaCount_; ++i) {
    auto button = buttonWithTag(kImageTabTag + i);
    if (!button) continue;
    const bool chosen = button->tag() == tapped.tag();
    button->setBackgroundImage(imageNamed(fmt::format("tab_select_{}{}", chosen ? 1 : 0, i + 1)), ControlState::Normal);
    button->setTitleColor(chosen ? Color::white() : Color::black());
  }
  lineMark_ = tapped.tag() - kImageTabTag;
  report();
}

void CommSelectOption::navTypeBtnPress(Button& tapped) {
  slideNavTabBarBg(tapped);
  lineMark_ = tapped.tag() - kTitledTag;
  for (int i = 0; i < areaCount_; ++i) {
    if (auto button = buttonWithTag(kTitledTag + i))
      button->setTitleColor(button->tag() == tapped.tag() ? kChosenTitle : kOtherTitle);
  }
  report();
}

void CommSelectOption::slideNavTabBarBg(Button& button) {
  if (!lineLabel_) return;
  auto line = lineLabel_;
  const double x = button.center().x;
  platform::ui::View::animate(kUnderlineSlide, [line, x] { line->setCenter({x, line->center().y}); });
}

void CommSelectOption::report() {
  auto receiver = pSender_.lock();
  if (!receiver || pSel_.empty()) return;
  receiver->actions().perform(pSel_, *this);
}
