#pragma once
// An item of a navigation bar or toolbar: a title or an image the bar turns
// into a button, or a custom view the bar places as it is. Its action runs
// when the bar's button is tapped (a custom view handles its own touches).
#include <functional>
#include <memory>
#include <string>

#include "platform/base/color.h"
#include "platform/ui/object.h"

namespace platform::render {
class Image;
}

namespace platform::ui {

class Button;
class View;

enum class BarButtonStyle { Plain, Bordered, Done };

class BarButtonItem : public Object {
 public:
  using Action = std::function<void(BarButtonItem&)>;

  std::string className() const override { return "BarButtonItem"; }

  static std::shared_ptr<BarButtonItem> withTitle(const std::string& title, std::weak_ptr<const void> target,
                                                  Action action, BarButtonStyle style = BarButtonStyle::Plain);
  static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<platform::render::Image> image,
                                                  std::weak_ptr<const void> target, Action action);
  static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title) { title_ = title; }
  std::shared_ptr<platform::render::Image> image() const { return image_; }
  void setImage(std::shared_ptr<platform::render::Image> image) { image_ = std::move(image); }
  std::shared_ptr<View> customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> view) { customView_ = std::move(view); }
  BarButtonStyle style() const { return style_; }
  void setStyle(BarButtonStyle style) { style_ = style; }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

  // The action; with a target it runs only while the target lives.
  void setAction(std::weak_ptr<const void> target, Action action);
  void setAction(Action action);
  // Runs the action (the bar's button calls this on touch up inside).
  void perform();

 private:
  std::string title_;
  std::shared_ptr<platform::render::Image> image_;
  std::shared_ptr<View> customView_;
  BarButtonStyle style_ = BarButtonStyle::Plain;
  int tag_ = 0;
  bool enabled_ = true;
  std::weak_ptr<const void> target_;
  bool hasTarget_ = false;
  Action action_;
};

// The system button that shows an item without a custom view on a bar: made
// once in slot (touch up inside runs the item's action while the item lives),
// then given the item's title, image, font and enabled state, and sized to fit.
void refreshItemButton(const std::shared_ptr<BarButtonItem>& item, std::shared_ptr<Button>& slot);

}  // namespace platform::ui
