#pragma once
// A tile button: an image with, for type 1, a name label below it, and for
// mark 0 a small add badge in its top-right part. The home-style chooser lays
// its tiles out with it. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "src/Utility/Customm/Widgets/VerticallyAlignedLabel.h"

class UICustomButton : public platform::ui::Button {
 public:
  // Type 1 adds the name label (centred black text under the image); mark 0
  // adds the "Guiding_add" badge at (55, 5), 24 x 24 pt.
  UICustomButton(const platform::base::Rect& frame, uint64_t buttonType, int32_t mark);
  static std::shared_ptr<UICustomButton> create(const platform::base::Rect& frame, uint64_t buttonType, int32_t mark);
  std::string className() const override { return "UICustomButton"; }

  // The name label; null unless the button was made with type 1.
  std::shared_ptr<VerticallyAlignedLabel> nameLabel() const { return nameLabel_; }
  std::shared_ptr<platform::ui::ImageView> badge() const { return badge_; }

  // The image for the normal state.
  void setButtonBackgroundImage(std::shared_ptr<platform::render::Image> image);
  // The name label's text, font size (system font) and white text; without a
  // name label they do nothing.
  void setMovieName(const std::string& name);
  void setMovieNameFontSize(double size);
  void setMovieNameColor();

  bool isPlay() const { return isPlay_; }
  void setIsPlay(bool play) { isPlay_ = play; }

  void layoutSubviews() override;

 private:
  void attachParts();
  std::shared_ptr<VerticallyAlignedLabel> nameLabel_;
  std::shared_ptr<platform::ui::ImageView> badge_;
  bool isPlay_ = false;
};
