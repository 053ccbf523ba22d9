#pragma once
// The row of tabs at the bottom of a tab bar controller: one button per
// item, equal widths, the selected one in the tint colour. A tap on a tab
// reports its index to the owner (the controller decides whether to select).
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/drawn_text.h"

namespace platform::render {
class Image;
}

namespace platform::ui {

class TabBarItem;

// One tab: the item's image over its title, and its badge.
class TabBarButton : public Control {
 public:
  explicit TabBarButton(std::shared_ptr<TabBarItem> item) : item_(std::move(item)) {}
  std::string className() const override { return "TabBarButton"; }
  std::shared_ptr<TabBarItem> item() const { return item_; }
  // The title as it is drawn, under the image (or in the middle without one); none without a title.
  std::optional<DrawnText> drawnTitle() const;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;

 private:
  std::shared_ptr<platform::render::Image> shownImage() const;
  std::shared_ptr<TabBarItem> item_;
};

class TabBar : public View {
 public:
  static constexpr double kHeight = 49;

  TabBar();
  std::string className() const override { return "TabBar"; }

  void setItems(std::vector<std::shared_ptr<TabBarItem>> items);
  const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
  // -1: none.
  int selectedIndex() const { return selected_; }
  void setSelectedIndex(int index);
  const std::vector<std::shared_ptr<TabBarButton>>& buttons() const { return buttons_; }
  // Runs with the index of a tapped tab.
  void setTapHandler(std::function<void(int)> handler) { onTap_ = std::move(handler); }

  // The background that tab bars made from now on start with (an app's look for all of them).
  static std::shared_ptr<platform::render::Image> defaultBackgroundImage();
  static void setDefaultBackgroundImage(std::shared_ptr<platform::render::Image> image);

  std::shared_ptr<platform::render::Image> backgroundImage() const { return backgroundImage_; }
  void setBackgroundImage(std::shared_ptr<platform::render::Image> image);
  std::optional<platform::base::Color> barTintColor() const { return barTint_; }
  void setBarTintColor(std::optional<platform::base::Color> color);

  void layoutSubviews() override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;

 private:
  std::vector<std::shared_ptr<TabBarItem>> items_;
  std::vector<std::shared_ptr<TabBarButton>> buttons_;
  int selected_ = -1;
  std::function<void(int)> onTap_;
  std::shared_ptr<platform::render::Image> backgroundImage_;
  std::optional<platform::base::Color> barTint_;
};

}  // namespace platform::ui
