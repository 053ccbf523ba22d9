#include "src/Utility/Customm/Widgets/CommSelectOption.h"

#include <fmt/core.h>

#include "platform/render/image.h"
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
  const float width = float(screenWidth()) / float(titles.size());
  std::weak_ptr<CommSelectOption> weak = sharedAs<CommSelectOption>();
  for (size_t i = 0; i < titles.size(); ++i) {
    auto button = Button::create(platform::ui::ButtonType::Custom);
    button->setTag(kImageTabTag + int(i));
    button->setFont(Font::system(15));
    button->setFrame(Rect{double(float(i) * width), double(frameY), double(width), 30});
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
