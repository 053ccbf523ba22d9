#pragma once
// A progress bar drawn by hand: a rounded outline around a rounded track, and
// a rounded fill from the left, in three colours the owner chooses. It is
// 12.5 pt high whatever frame it is given, unless setHeight says otherwise.
// The offline-maps screen shows each package's download with it. Main thread only.
#include "platform/ui/progress_view.h"

class UICustomProgressView : public platform::ui::ProgressView {
 public:
  static constexpr double kHeight = 12.5;

  UICustomProgressView();
  explicit UICustomProgressView(const platform::base::Rect& frame);
  std::string className() const override { return "UICustomProgressView"; }

  // Clamps to 0 ... 1 and redraws.
  void setProgress(double progress, bool animated = false) override;

  // Colour of the fill; light grey at creation.
  const platform::base::Color& innerColor() const { return innerColor_; }
  void setInnerColor(const platform::base::Color& color) { innerColor_ = color; }
  // Colour of the outline; light grey at creation.
  const platform::base::Color& outerColor() const { return outerColor_; }
  void setOuterColor(const platform::base::Color& color) { outerColor_ = color; }
  // Colour of the unfilled track; clear at creation.
  const platform::base::Color& emptyColor() const { return emptyColor_; }
  void setEmptyColor(const platform::base::Color& color) { emptyColor_ = color; }

  // Keep the given origin and width; the height becomes 12.5 pt. The
  // rectangle is remembered for setHeight.
  void setFrame(const platform::base::Rect& frame) override;
  void setBounds(const platform::base::Rect& bounds) override;
  // Gives the remembered frame and bounds this height and sets both.
  void setHeight(double height);

  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;

 private:
  platform::base::Color innerColor_ = platform::base::Color::lightGray();
  platform::base::Color outerColor_ = platform::base::Color::lightGray();
  platform::base::Color emptyColor_ = platform::base::Color::clear();
  platform::base::Rect frameTemp_;
  platform::base::Rect boundsTemp_;
  // While setHeight applies its height, the 12.5-pt rule stands aside.
  bool applyingHeight_ = false;
};
