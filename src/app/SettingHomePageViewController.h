#pragma once
// The home-style chooser: three styles ("Public travel", "Driving go",
// "Business Users"), each previewed as a page of feature tiles in a
// horizontal paging strip; a style button or a swipe picks one, the confirm
// button hands it to the application delegate, which stores it and leaves
// the guide into the main frame. Main thread.
#include <array>
#include <memory>

#include "platform/ui/scroll_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"

namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui

class HomePagePublicViewController;
class HomePageByCarViewController;
class HomePageBusenessViewController;

class SettingHomePageViewController : public BasicViewController, public platform::ui::ScrollViewDelegate {
 public:
  static constexpr int kFirstStyleTag = 4000;
  static constexpr double kPageWidth = 320;

  SettingHomePageViewController();
  std::string className() const override { return "SettingHomePageViewController"; }

  void viewDidLoad() override;

  // The chosen style: 0 public travel, 1 driving, 2 business.
  int currentTap() const { return currentTap_; }

  // A style button: underline, page and title colours follow it.
  void navTypeBtnPress(platform::ui::Button& button);
  // The confirm button.
  void setHomePageStyle();

  // ScrollViewDelegate: a swipe that settles on a page picks its style.
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;

  std::shared_ptr<platform::ui::ScrollView> pages() const { return m_pRootScroll; }
  std::shared_ptr<platform::ui::Label> underline() const { return m_pLineLab; }
  std::shared_ptr<platform::ui::Button> styleButton(int index) const;
  std::shared_ptr<platform::ui::Button> confirmButton() const { return confirm_; }

 private:
  void initMainPageBackground();
  void addNavTitleView();
  void addMidContentView();
  void slideNavTabBarBg(platform::ui::Button& button);

  std::shared_ptr<platform::ui::Label> m_pLineLab;
  std::shared_ptr<platform::ui::ScrollView> m_pRootScroll;
  std::shared_ptr<platform::ui::View> m_pTitleView;  // kept empty
  int currentTap_ = 0;
  std::shared_ptr<HomePagePublicViewController> m_pHomePagePublicViewController;
  std::shared_ptr<HomePageByCarViewController> m_pHomePageByCarViewController;
  std::shared_ptr<HomePageBusenessViewController> m_pHomePageBusenessViewController;
  std::array<std::shared_ptr<platform::ui::Button>, 3> styleButtons_;
  std::shared_ptr<platform::ui::Button> confirm_;
};
