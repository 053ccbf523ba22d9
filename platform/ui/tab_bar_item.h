#pragma once
// What a screen shows as its tab in a tab bar: title, images and a badge.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/color.h"
#include "platform/ui/object.h"

namespace platform::render {
class Image;
}

namespace platform::ui {

class TabBarItem : public Object {
 public:
  std::string className() const override { return "TabBarItem"; }

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title) {
    title_ = title;
    changed();
  }
  std::shared_ptr<platform::render::Image> image() const { return image_; }
  void setImage(std::shared_ptr<platform::render::Image> image) {
    image_ = std::move(image);
    changed();
  }
  std::shared_ptr<platform::render::Image> selectedImage() const { return selectedImage_; }
  void setSelectedImage(std::shared_ptr<platform::render::Image> image) {
    selectedImage_ = std::move(image);
    changed();
  }
  // The title's colour while selected; unset: the bar's tint. Images are drawn as they are, never tinted.
  std::optional<platform::base::Color> selectedTitleColor() const { return selectedTitleColor_; }
  void setSelectedTitleColor(std::optional<platform::base::Color> color) {
    selectedTitleColor_ = color;
    changed();
  }
  // Empty: no badge.
  const std::string& badgeValue() const { return badge_; }
  void setBadgeValue(const std::string& badge) {
    badge_ = badge;
    changed();
  }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

  // The tab bar's hook: called after every change.
  void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

 private:
  void changed() {
    if (onChange_) onChange_();
  }
  std::string title_;
  std::shared_ptr<platform::render::Image> image_, selectedImage_;
  std::optional<platform::base::Color> selectedTitleColor_;
  std::string badge_;
  int tag_ = 0;
  std::function<void()> onChange_;
};

}  // namespace platform::ui
