#include "src/bus/BusRealCell.h"

#include <algorithm>

#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Color;
using platform::base::Rect;
using platform::render::Font;
using platform::render::imageNamed;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::View;

namespace {

std::shared_ptr<ImageView> makeImage(const Rect& frame, const std::string& name) {
  auto image = std::make_shared<ImageView>(imageNamed(name));
  image->setFrame(frame);
  return image;
}

// The stop's number on its round mark. The toolkit lays a title beside its
// image; here the number stands in the middle of the circle, and the circle
// stays where the insets put it. A number wider than the ring's inside, with
// a little air, takes a smaller font.
class StopNumberButton : public CustommButton {
 public:
  // The ring and the air on either side of the number.
  static constexpr double kRingMargin = 5;

  StopNumberButton() {
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    titleLabel()->setMinimumScaleFactor(0.6);
  }

  void layoutSubviews() override {
    CustommButton::layoutSubviews();
    const Rect circle = bounds().inset(imageEdgeInsets());
    auto image = imageView();
    const auto imageSize = image->frame().size;
    image->setFrame(
        {circle.midX() - imageSize.width / 2, circle.midY() - imageSize.height / 2, imageSize.width, imageSize.height});
    auto title = titleLabel();
    if (currentTitle().empty()) return;
    const auto size = platform::render::measureText(currentTitle(), title->font());
    const double width = std::min(size.width, circle.width() - 2 * kRingMargin);
    title->setFrame({circle.midX() - width / 2, circle.midY() - size.height / 2, width, size.height});
  }
};

// The air between an arrival caption and its text, and before the favourite button.
constexpr double kCaptionGap = 6;

std::shared_ptr<CustommButton> makeNumberButton() {
  auto button = std::make_shared<StopNumberButton>();
  button->setFrame({10, 8, 37, 37});
  button->setBackgroundColor(Color::clear());
  button->setImage(imageNamed("quan"));
  button->setImageEdgeInsets({5, 5, 5, 5});
  button->setTitleColor(Color::black());
  button->setFont(Font::system(17));
  return button;
}

// The bar holding the stop name: a clip view keeps a scrolling name inside it.
struct TitleBar {
  std::shared_ptr<View> bar;
  std::shared_ptr<Label> name;
  std::shared_ptr<Label> state;
};

TitleBar makeTitleBar(double width, const Color& nameColor) {
  TitleBar parts;
  parts.bar = std::make_shared<View>(Rect{53, 10, width * 0.625, 35});
  auto clip = std::make_shared<View>(Rect{3, 0, 132, 35});
  clip->setBackgroundColor(Color::clear());
  clip->setClipsToBounds(true);
  clip->setOpaque(true);
  parts.name = makeLabel({2, 0, 129, 35}, Font::boldSystem(15), nameColor);
  clip->addSubview(parts.name);
  parts.bar->addSubview(clip);
  parts.state = makeLabel({width * 0.625 - 60, 0, 60, 35}, Font::system(12), Color::white());
  parts.state->setTextAlignment(platform::render::TextAlignment::Left);
  parts.bar->addSubview(parts.state);
  return parts;
}

}  // namespace

BusStopCell::BusStopCell(std::string reuseIdentifier, const Look& look)
    : TableViewCell(platform::ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
  const double w = screenWidth();
  setBackgroundColor(Color::clear());
  auto content = contentView();
  figureBtn = makeNumberButton();
  content->addSubview(figureBtn);
  auto bar = makeTitleBar(w, look.nameColor);
  titleView = bar.bar;
  stationLab = bar.name;
  busStateLab = bar.state;
  content->addSubview(titleView);
  content->addSubview(makeImage({look.arrowX, 20, 7, 12}, look.arrowImage));
  rightImgView = makeImage({w * 272 / 320, 15, 30, 30}, look.markImage);
  content->addSubview(rightImgView);
  busCountLab = makeLabel({w * 302 / 320, 15, 30, 30}, Font::system(17), Color::black());
  content->addSubview(busCountLab);
}

BusRealCell::BusRealCell(std::string reuseIdentifier)
    : BusStopCell(std::move(reuseIdentifier), {Color::white(), 46, "bus_arrow", "graybus"}) {
  titleView->setBackgroundColor(kAppBlue);
  // The divider runs under the vehicle mark.
  auto line = std::make_shared<View>(Rect{screenWidth() * 285.5 / 320, 0, 2, 70});
  line->setBackgroundColor(Color::white());
  contentView()->insertSubviewBelow(line, rightImgView.get());
}

BusRealSecondCell::BusRealSecondCell(std::string reuseIdentifier)
    : BusStopCell(std::move(reuseIdentifier), {kAppBlue, 46.5, "white_bus_arrow", "bus_station"}) {
  const double w = screenWidth();
  titleView->setBackgroundColor(Color::clear());
  LocalCfg::changeCtrl(titleView, 1, 214 / 255.0f, 211 / 255.0f, 211 / 255.0f, 1);
  auto content = contentView();
  content->addSubview(makeImage({60, 55, 22, 22}, "left_bus"));
  auto next = makeLabel({90, 48, 90, 30}, Font::system(12), kAppBlue);
  next->setText(platform::ui::localized("Next bus"));
  content->addSubview(next);
  auto another = makeLabel({90, 73, 90, 30}, Font::system(12), kAppBlue);
  another->setText(platform::ui::localized("Another bus"));
  content->addSubview(another);
  // The arrival texts stand at 155 beside the Chinese captions. English ones
  // run longer: they start just after the wider caption and take the room up
  // to the favourite button, so that neither runs into the other.
  double x = 155, width = 105;
  if (platform::ui::currentLanguage().starts_with("en")) {
    const double captions = std::max(platform::render::measureText(next->text(), next->font()).width,
                                     platform::render::measureText(another->text(), another->font()).width);
    x = 90 + captions + kCaptionGap;
    width = w * 272 / 320 - kCaptionGap - x;
  }
  nextTimeLab = makeLabel({x, 48, width, 30}, Font::system(12), kAppBlue);
  nextnextTimeLab = makeLabel({x, 73, width, 30}, Font::system(12), kAppBlue);
  for (auto& label : {nextTimeLab, nextnextTimeLab}) {
    label->setTextAlignment(platform::render::TextAlignment::Left);
    content->addSubview(label);
  }
  favbtn = CustommButton::create();
  favbtn->setFrame({w * 272 / 320, 55, 30, 30});
  content->addSubview(favbtn);
  favLab = makeLabel({w * 272 / 320, 80, 60, 30}, Font::system(12), Color::gray());
  favLab->setText("收藏");
  content->addSubview(favLab);
}

namespace bus {

void labStartAnimationIfNeeded(Label& label) {
  label.removeAllAnimations();
  const double width = platform::render::measureText(label.text(), label.font()).width;
  Rect frame = label.frame();
  frame.size.width = width;
  label.setFrame(frame);
  label.setClipsToBounds(true);
  label.setOpaque(true);
  if (width <= kMarqueeWidth) return;
  // Each round starts again from where the name stands.
  platform::ui::BasicAnimation scroll;
  scroll.property = platform::ui::AnimatableProperty::Transform;
  scroll.from = platform::ui::Transform::identity();
  scroll.to = platform::ui::Transform::translation(-(width - kMarqueeWidth + 8), 0);
  scroll.duration = kMarqueeDuration;
  scroll.curve = platform::ui::AnimationCurve::Linear;
  scroll.repeatCount = platform::ui::BasicAnimation::forever();
  label.addAnimation("marquee", scroll);
}

}  // namespace bus
