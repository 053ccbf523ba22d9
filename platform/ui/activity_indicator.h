#pragma once
// A spinning wheel of spokes that shows something is under way. Stopped and
// hidesWhenStopped (the default), it is hidden. The wheel turns with the
// clock, so each drawing shows where it has got to.
#include <optional>

#include "platform/ui/view.h"

namespace platform::ui {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

class ActivityIndicator : public View {
 public:
  explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
  std::string className() const override { return "ActivityIndicator"; }

  ActivityIndicatorStyle style() const { return style_; }
  void setStyle(ActivityIndicatorStyle style);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);
  platform::base::Color color() const;
  void setColor(std::optional<platform::base::Color> color);

  platform::base::Size sizeThatFits(platform::base::Size size) const override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 private:
  ActivityIndicatorStyle style_;
  bool animating_ = false;
  bool hidesWhenStopped_ = true;
  std::optional<platform::base::Color> color_;
};

}  // namespace platform::ui
