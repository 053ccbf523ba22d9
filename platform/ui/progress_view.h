#pragma once
// A thin bar filled from the left by the progress, 0 to 1 (values outside are
// clamped). Subclasses may draw it their own way.
#include <optional>

#include "platform/ui/view.h"

namespace platform::ui {

class ProgressView : public View {
 public:
  ProgressView();
  std::string className() const override { return "ProgressView"; }

  double progress() const { return progress_; }
  virtual void setProgress(double progress, bool animated = false);
  platform::base::Color progressTintColor() const;
  void setProgressTintColor(std::optional<platform::base::Color> color);
  platform::base::Color trackTintColor() const;
  void setTrackTintColor(std::optional<platform::base::Color> color);

  platform::base::Size sizeThatFits(platform::base::Size size) const override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 private:
  double progress_ = 0;
  std::optional<platform::base::Color> progressTint_;
  std::optional<platform::base::Color> trackTint_;
};

}  // namespace platform::ui
