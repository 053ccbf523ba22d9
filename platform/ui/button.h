#pragma once
// A push button: title, title colour, image and background image per state
// (normal, highlighted, selected, disabled; a state with nothing of its own
// shows the normal one). It is highlighted while a touch is down inside it.
// The image sits left of the title; the pair is aligned in the bounds inset by
// contentEdgeInsets, and each part may be shifted by its own insets. The
// background image is stretched over the bounds.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace platform::ui {

enum class ButtonType { Custom, System };

// The title label and image view inside a button have class names of their own.
class ButtonLabel : public Label {
 public:
  std::string className() const override { return "ButtonLabel"; }
};
class ButtonImageView : public ImageView {
 public:
  std::string className() const override { return "ButtonImageView"; }
};

class Button : public Control {
 public:
  explicit Button(ButtonType type = ButtonType::Custom);
  static std::shared_ptr<Button> create(ButtonType type = ButtonType::Custom);
  std::string className() const override { return "Button"; }

  ButtonType buttonType() const { return type_; }
  void setButtonType(ButtonType type);

  void setTitle(const std::string& title, ControlState state = ControlState::Normal);
  // The title set for exactly this state, or nothing.
  std::optional<std::string> title(ControlState state) const;
  std::string currentTitle() const;
  void setTitleColor(const platform::base::Color& color, ControlState state = ControlState::Normal);
  std::optional<platform::base::Color> titleColor(ControlState state) const;
  platform::base::Color currentTitleColor() const;
  void setImage(std::shared_ptr<platform::render::Image> image, ControlState state = ControlState::Normal);
  std::shared_ptr<platform::render::Image> image(ControlState state) const;
  std::shared_ptr<platform::render::Image> currentImage() const;
  void setBackgroundImage(std::shared_ptr<platform::render::Image> image, ControlState state = ControlState::Normal);
  std::shared_ptr<platform::render::Image> backgroundImage(ControlState state) const;
  std::shared_ptr<platform::render::Image> currentBackgroundImage() const;

  platform::base::EdgeInsets contentEdgeInsets() const { return contentInsets_; }
  void setContentEdgeInsets(const platform::base::EdgeInsets& insets);
  platform::base::EdgeInsets titleEdgeInsets() const { return titleInsets_; }
  void setTitleEdgeInsets(const platform::base::EdgeInsets& insets);
  platform::base::EdgeInsets imageEdgeInsets() const { return imageInsets_; }
  void setImageEdgeInsets(const platform::base::EdgeInsets& insets);

  // The label that shows the title (font, alignment, lines are set on it).
  std::shared_ptr<ButtonLabel> titleLabel() const { return titleLabel_; }
  std::shared_ptr<ButtonImageView> imageView() const { return imageView_; }
  void setFont(const platform::render::Font& font);
  bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool adjusts) { adjustsImageWhenHighlighted_ = adjusts; }

  void setEnabled(bool enabled) override;
  void setSelected(bool selected) override;
  void setHighlighted(bool highlighted) override;

  platform::base::Size sizeThatFits(platform::base::Size size) const override;
  void layoutSubviews() override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;
  PropertyResult applyProperty(const std::string& key, const platform::base::Record& value) override;

 private:
  template <class T>
  static const T* lookup(const std::map<uint32_t, T>& values, ControlState state);
  void refresh();
  void updateContent();
  platform::base::Size titleSize() const;
  double pressedDim() const;

  ButtonType type_;
  std::map<uint32_t, std::string> titles_;
  std::map<uint32_t, platform::base::Color> titleColors_;
  std::map<uint32_t, std::shared_ptr<platform::render::Image>> images_;
  std::map<uint32_t, std::shared_ptr<platform::render::Image>> backgrounds_;
  platform::base::EdgeInsets contentInsets_, titleInsets_, imageInsets_;
  std::shared_ptr<ButtonLabel> titleLabel_;
  std::shared_ptr<ButtonImageView> imageView_;
  bool adjustsImageWhenHighlighted_ = true;
  bool subviewsAdded_ = false;
};

}  // namespace platform::ui
