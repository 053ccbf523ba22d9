#pragma once
// A count on a red pill, pinned to a point of its parent view (a corner, an
// edge's middle, or the centre) and following the parent's size. The empty
// text hides it. It takes no touches. Main thread only.
#include <memory>
#include <string>

#include "platform/render/font.h"
#include "platform/ui/view.h"

namespace platform::ui {

enum class BadgeAlignment { TopLeft, TopRight, TopCenter, CenterLeft, CenterRight, BottomLeft, BottomRight, BottomCenter, Center };

class BadgeView : public View {
 public:
  BadgeView();
  std::string className() const override { return "BadgeView"; }

  // A new badge on parent, hidden until it has text.
  static std::shared_ptr<BadgeView> attach(const std::shared_ptr<View>& parent,
                                           BadgeAlignment alignment = BadgeAlignment::TopRight);

  const std::string& badgeText() const { return text_; }
  void setBadgeText(const std::string& text);
  BadgeAlignment badgeAlignment() const { return alignment_; }
  void setBadgeAlignment(BadgeAlignment alignment);
  // Moves the badge from its pinned point.
  platform::base::Point badgePositionAdjustment() const { return adjustment_; }
  void setBadgePositionAdjustment(platform::base::Point adjustment);
  const platform::base::Color& badgeBackgroundColor() const { return background_; }
  void setBadgeBackgroundColor(const platform::base::Color& color);
  const platform::base::Color& badgeTextColor() const { return textColor_; }
  void setBadgeTextColor(const platform::base::Color& color);
  const platform::render::Font& badgeTextFont() const { return font_; }
  void setBadgeTextFont(const platform::render::Font& font);

  // The pill around the text: at least as wide as it is high.
  platform::base::Size sizeThatFits(platform::base::Size size) const override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;

 protected:
  void didMoveToSuperview() override;

 private:
  void reposition();

  std::string text_;
  BadgeAlignment alignment_ = BadgeAlignment::TopRight;
  platform::base::Point adjustment_;
  platform::base::Color background_ = platform::base::Color::rgba(255, 0, 0);
  platform::base::Color textColor_ = platform::base::Color::white();
  platform::render::Font font_ = platform::render::Font::boldSystem(12);
};

}  // namespace platform::ui
