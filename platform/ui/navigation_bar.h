#pragma once
// The bar at the top of a navigation controller: the top screen's title (or
// title view) in the middle, its left item — or a back button naming the
// screen below — on the left, its right item on the right. Title text
// attributes set with setDefaultTitleTextAttributes apply to every bar that
// has none of its own, bars made later included. The background image is
// stretched over the bar and, when the bar sits just under the status bar,
// over the status bar too.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/render/font.h"
#include "platform/ui/view.h"

namespace platform::render {
class Image;
}

namespace platform::ui {

class BarButtonItem;
class Button;
class Label;
class NavigationItem;

struct TitleTextAttributes {
  platform::render::Font font = platform::render::Font::boldSystem(17);
  platform::base::Color color = platform::base::Color::black();
  std::optional<platform::base::Color> shadowColor;
  platform::base::Point shadowOffset;
  bool operator==(const TitleTextAttributes&) const = default;
};

class NavigationBar : public View {
 public:
  static constexpr double kHeight = 44;

  NavigationBar();
  std::string className() const override { return "NavigationBar"; }

  static const TitleTextAttributes& defaultTitleTextAttributes();
  static void setDefaultTitleTextAttributes(const TitleTextAttributes& attributes);
  std::optional<TitleTextAttributes> titleTextAttributes() const { return titleAttributes_; }
  void setTitleTextAttributes(std::optional<TitleTextAttributes> attributes);
  TitleTextAttributes effectiveTitleTextAttributes() const;

  std::shared_ptr<platform::render::Image> backgroundImage() const { return backgroundImage_; }
  void setBackgroundImage(std::shared_ptr<platform::render::Image> image);
  std::optional<platform::base::Color> barTintColor() const { return barTint_; }
  void setBarTintColor(std::optional<platform::base::Color> color);

  // The items of the screens on the stack, bottom first; the last one shows.
  void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
  const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
  std::shared_ptr<NavigationItem> topItem() const;
  std::shared_ptr<NavigationItem> backItem() const;
  // Runs when the back button is tapped (the navigation controller pops).
  void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

  // What shows now (after the next layout): the back button (null when none
  // shows), the title label, and the views of the left and right items.
  std::shared_ptr<Button> backButton() const { return backButton_; }
  std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
  std::shared_ptr<View> leftView() const { return leftView_; }
  std::shared_ptr<View> rightView() const { return rightView_; }

  void layoutSubviews() override;
  void draw(platform::render::Canvas& canvas, const platform::base::Rect& dirty) override;

 private:
  void rebuild();
  std::shared_ptr<View> viewForItem(const std::shared_ptr<BarButtonItem>& item);
  std::optional<TitleTextAttributes> titleAttributes_;
  std::shared_ptr<platform::render::Image> backgroundImage_;
  std::optional<platform::base::Color> barTint_;
  std::vector<std::shared_ptr<NavigationItem>> items_;
  std::function<void()> backAction_;
  std::shared_ptr<Button> backButton_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<View> titleView_, leftView_, rightView_;
  std::map<const BarButtonItem*, std::shared_ptr<Button>> itemButtons_;
  bool dirty_ = true;
};

}  // namespace platform::ui
