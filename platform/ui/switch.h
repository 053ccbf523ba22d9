#pragma once
// An on/off switch, 51 by 31 points. A tap flips it and sends ValueChanged;
// setting it in code sends nothing.
#include <optional>

#include "platform/ui/control.h"

namespace platform::ui {

class Switch : public Control {
 public:
  static constexpr double kWidth = 51;
  static constexpr double kHeight = 31;

  Switch();
  std::string className() const override { return "Switch"; }

  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);
  std::optional<platform::base::Color> onTintColor() const { return onTint_; }
  void setOnTintColor(std::optional<platform::base::Color> color);

  platform::base::Size sizeThatFits(platform::base::Size size) const override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 protected:
  void endTracking(const Touch& touch, const Event& event) override;

 private:
  bool on_ = false;
  std::optional<platform::base::Color> onTint_;
};

}  // namespace platform::ui
