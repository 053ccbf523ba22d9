#pragma once
// A row of tab buttons under a sliding highlight, in one of three layout
// variants (1, 2, 3; other values make no buttons). Buttons are made on
// layout passes from the item records; a tap (on touch-down) or setindex
// selects a tab, swaps the tab pictures, slides the highlight under it and
// tells the delegate the item's number. The delegate is not owned. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/object.h"
#include "platform/ui/view.h"

// One tab: title, pictures and its number (0 for the first; the bar expects
// it to equal the item's place in its list).
class UICustomTabBarItem : public platform::ui::Object {
 public:
  static std::shared_ptr<UICustomTabBarItem> initWithTitle(const std::string& title,
                                                           std::shared_ptr<platform::render::Image> image,
                                                           std::shared_ptr<platform::render::Image> highlightImage,
                                                           int64_t tag);
  std::string className() const override { return "UICustomTabBarItem"; }

  std::string strTitle;
  std::shared_ptr<platform::render::Image> itemImage;
  // For the highlighted and selected states.
  std::shared_ptr<platform::render::Image> itemImageHighlight;
  int64_t intTag = 0;
};

class CustTabBarDelegate {
 public:
  virtual ~CustTabBarDelegate() = default;
  virtual void custTabBarDidSelectItemIndex(int64_t index) { (void)index; }
};

class UICustomTabBar : public platform::ui::View {
 public:
  explicit UICustomTabBar(const platform::base::Rect& frame);
  static std::shared_ptr<UICustomTabBar> create(const platform::base::Rect& frame);
  std::string className() const override { return "UICustomTabBar"; }

  // The layout variant: 1, 2 or 3; 999 at creation.
  int32_t mark() const { return m_iMarkPage_; }
  void setMark(int32_t variant);
  // The items to show; entries that are not tab items are skipped.
  const std::vector<std::shared_ptr<platform::ui::Object>>& buttonItems() const { return buttonItems_; }
  void setButtonItems(std::vector<std::shared_ptr<platform::ui::Object>> items);
  std::shared_ptr<platform::render::Image> backgroundImage() const { return backgroundImage_; }
  void setBackgroundImage(std::shared_ptr<platform::render::Image> image);
  std::shared_ptr<CustTabBarDelegate> tabDelegate() const { return tabDelegate_.lock(); }
  void setTabDelegate(std::weak_ptr<CustTabBarDelegate> delegate) { tabDelegate_ = std::move(delegate); }

  // Stores item + 100 as the selected tag; the next layout pass shows it selected.
  void setSelectItemIndex(int64_t item);
  // The selected tag (item number + 100).
  int64_t selectItemIndex() const { return selectItemIndex_; }
  // Acts as a tap on the button at that place of buttonMutArr.
  void setindex(int64_t position);

  const std::vector<std::shared_ptr<platform::ui::Button>>& buttonMutArr() const { return buttonMutArr_; }
  std::shared_ptr<platform::ui::ImageView> highlightView() const { return tabbarBgImageView_; }
  std::shared_ptr<platform::ui::Button> lastButton() const { return lastBtn_.lock(); }

  void layoutSubviews() override;

 private:
  void makeButton(const UICustomTabBarItem& item, size_t position, double screenWidth, size_t count);
  void select(const std::shared_ptr<platform::ui::Button>& button);
  // The variant's picture of tab number (1 for the first) on or off; empty for other variants.
  std::string tabImageName(int64_t number, bool on) const;

  std::vector<std::shared_ptr<platform::ui::Object>> buttonItems_;
  std::vector<std::shared_ptr<platform::ui::Button>> buttonMutArr_;
  std::shared_ptr<platform::render::Image> backgroundImage_;
  int64_t selectItemIndex_ = 0;
  int32_t m_iMarkPage_ = 999;
  std::shared_ptr<platform::ui::ImageView> backgroundImageView_;
  std::weak_ptr<platform::ui::Button> lastBtn_;
  std::shared_ptr<platform::ui::ImageView> tabbarBgImageView_;
  std::weak_ptr<CustTabBarDelegate> tabDelegate_;
};
