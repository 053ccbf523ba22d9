/*
 * Builds and animates a folding strip of option buttons. initListData stores the strip's current
 * frame as the unfolded one, replaces any earlier container, and has initUI build a panel of
 * buttons (through addFirstCtr) with a handle button under it. A tap on the handle runs
 * showSelectView, which toggles markView_ between 1 (unfolded) and 0 (folded) and slides the
 * container up or back down. A tap on an option posts a notification that carries the button.
 * Every action holds the strip weakly, so taps and animation completions that come after the strip
 * is released do nothing.
 */
#include "src/Utility/Customm/Widgets/TelescopicOptions.h"

#include "platform/base/notification_center.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Color;
using platform::base::Rect;
using platform::ui::Button;
using platform::ui::ControlEvent;

namespace {}  // namespace

void TelescopicOptions::initListData(const std::vector<std::vector<TelescopicOption>>& rows) {
  // This frame must be read before any folding, because showSelectView restores it on unfold.
  // Calling initListData while folded would store the 40-point folded frame.
  viewFrame_ = frame();
  markView_ = 1;
  // A second call removes the old container, so the buttons are not built twice.
  if (tempView_) tempView_->removeFromSuperview();
  // The container spans the screen's width, not the strip's, and the strip's height.
  tempView_ = platform::ui::makeView<View>(Rect{0, 0, screenWidth(), frame().size.height});
  tempView_->setBackgroundColor(Color::clear());
  addSubview(tempView_);
  setHidden(false);
  initUI(rows);
}

void TelescopicOptions::initUI(const std::vector<std::vector<TelescopicOption>>& rows) {
  const double W = screenWidth();
  const double H = frame().size.height;
  // The panel starts 20 points down and leaves 42.5 points below it. The 22.5-point handle
  // overlaps the panel's last point: with H = 200 the panel runs from 20 to 177.5, and the handle
  // from 176.5 to 199.
  panel_ = platform::ui::makeView<View>(Rect{0, 20, W, H - 42.5});
  panel_->setBackgroundColor(UICustomColor::hexStringToColor("e3e7ea", 1));
  panel_->setBorderWidth(1);
  panel_->setBorderColor(Color{0.85, 0.85, 0.84, 1});
  panel_->setCornerRadius(0);
  panel_->setHidden(false);
  tempView_->addSubview(panel_);
  addFirstCtr(rows, *panel_);

  handle_ = Button::create(platform::ui::ButtonType::Custom);
  handle_->setFrame(Rect{0, panel_->frame().maxY() - 1, W, 22.5});
  handle_->setBackgroundImage(platform::render::imageNamed("convenience_up"));
  // The weak capture keeps the handle's action from holding the strip alive. A tap after the strip
  // is released does nothing.
  std::weak_ptr<TelescopicOptions> weak = sharedAs<TelescopicOptions>();
  handle_->addTarget(
      weak,
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->showSelectView();
      },
      ControlEvent::TouchUpInside);
  tempView_->addSubview(handle_);
}

void TelescopicOptions::addFirstCtr(const std::vector<std::vector<TelescopicOption>>& rows, View& panel) {
  const double column = screenWidth() / 5;
  std::weak_ptr<TelescopicOptions> weak = sharedAs<TelescopicOptions>();
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const auto& option = rows[r][c];
      auto button = Button::create(platform::ui::ButtonType::Custom);
      // The tag is 100 + 5r + c, so row 1, column 2 gets 107.
      button->setTag(kFirstTag + int(r) * 5 + int(c));
      button->setImage(option.pic);
      // The insets narrow the image to 30 points, centred in its column, and leave 21 points under
      // it for the name.
      const double side = (column - 30) / 2;
      button->setImageEdgeInsets({5, side, 21, side});
      // Rows are kOptionHeight apart and start 4 points below the panel's top.
      button->setFrame(Rect{double(c) * column, double(r) * kOptionHeight + 4, column, kOptionHeight});
      button->addTarget(
          weak,
          [weak](platform::ui::Control& sender, const platform::ui::Event*) {
            if (auto self = weak.lock()) self->selectOption(static_cast<Button&>(sender));
          },
          ControlEvent::TouchUpInside);
      panel.addSubview(button);

      // The name's line is taller than the 12 points the strip gives it, and a
      // label clips its text: the label is as tall as the line, centred where
      // the 12-point one was. It keeps within its column, a point from either
      // side, so that names never run into each other: a longer one (English)
      // shrinks a little to fit.
      const auto font = platform::render::Font::system(12);
      // This is the height of one line in the 12-point font, measured on a single glyph.
      const double line = platform::render::measureText("国", font).height;
      // The label is centred on y 48 in the button: a 15-point line starts at 40.5.
      auto name = platform::ui::makeView<platform::ui::Label>(Rect{1, 48 - line / 2, column - 2, line});
      name->setAdjustsFontSizeToFitWidth(true);
      name->setMinimumScaleFactor(0.75);
      name->setText(option.name);
      name->setTextColor(UICustomColor::hexStringToColor("#627aa3", 1));
      name->setFont(font);
      name->setTextAlignment(platform::render::TextAlignment::Center);
      name->setBackgroundColor(Color::clear());
      button->addSubview(name);
    }
  }
}

void TelescopicOptions::showSelectView() {
  if (!tempView_) return;
  std::weak_ptr<TelescopicOptions> weak = sharedAs<TelescopicOptions>();
  auto container = tempView_;
  const Rect unfolded = viewFrame_;
  // markView_ 1 means unfolded. It turns 0 only in the fold's completion, not when the fold
  // starts.
  if (markView_ == 1) {
    // Only the lowest 14 points of the container, part of the handle, stay in the strip.
    const Rect away{0, unfolded.origin.y - unfolded.size.height + 14, unfolded.size.width, unfolded.size.height};
    View::animate(
        kFoldDuration, [container, away] { container->setFrame(away); },
        [weak, unfolded](bool) {
          auto self = weak.lock();
          if (!self) return;
          self->markView_ = 0;
          // The strip itself shrinks to the folded height only after the slide has ended.
          self->setFrame(Rect{unfolded.origin, {unfolded.size.width, kFoldedHeight}});
        });
  } else {
    // Unlike folding, unfolding sets the flag at once, before the animation starts.
    markView_ = 1;
    View::animate(
        kFoldDuration,
        [container, unfolded] {
          container->setFrame(Rect{0, 0, unfolded.size.width, unfolded.size.height});
        },
        [weak, unfolded](bool) {
          // The strip gets its stored frame back only after the container is back at the top.
          if (auto self = weak.lock()) self->setFrame(unfolded);
        });
  }
}

void TelescopicOptions::selectOption(Button& button) {
  // Observers of the notice get the tapped button and can tell the option by its tag.
  platform::base::NotificationCenter::defaultCenter().post(kTelescopicOptionsNotice, button.sharedAs<Button>());
}
