#pragma once
// A bar of items, as under a screen or over the keyboard: each item becomes a
// button (or shows its custom view) from left to right, and flexible spaces
// share out the room that is left, so items after one sit at the right end.
// A tap on an item's button performs the item. Main thread only.
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/view.h"

namespace platform::ui {

class Button;

enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

// Empty room that stretches; several share the room equally.
class FlexibleSpaceItem : public BarButtonItem {
 public:
  static std::shared_ptr<FlexibleSpaceItem> create() { return std::make_shared<FlexibleSpaceItem>(); }
  std::string className() const override { return "FlexibleSpaceItem"; }
};

class Toolbar : public View {
 public:
  static constexpr double kHeight = 44;

  Toolbar();
  std::string className() const override { return "Toolbar"; }

  const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<BarButtonItem>> items);
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle style);
  // The button showing an item (null for flexible spaces, custom views and
  // items not on the bar). Made on the next layout pass.
  std::shared_ptr<Button> buttonForItem(const BarButtonItem& item) const;

  void layoutSubviews() override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;

 private:
  std::shared_ptr<View> viewForItem(const std::shared_ptr<BarButtonItem>& item);
  std::vector<std::shared_ptr<BarButtonItem>> items_;
  std::map<const BarButtonItem*, std::shared_ptr<Button>> buttons_;
  std::vector<std::shared_ptr<View>> shown_;
  BarStyle barStyle_ = BarStyle::Default;
};

}  // namespace platform::ui
