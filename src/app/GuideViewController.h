#pragma once
// The guide: three full-screen pages after a first install or a raised
// database version. The last page's "Start Loading" hands over to the main
// view, where the application delegate writes the home tiles and the stored
// versions. Made and released by the application delegate. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

class UICustomPageController;

class GuideViewController : public platform::ui::ViewController {
 public:
  GuideViewController();
  std::string className() const override { return "GuideViewController"; }

  void viewDidLoad() override;
  // The start button's action: the main view.
  void removeLoadingForm();

  std::shared_ptr<UICustomPageController> pageView() const { return pageView_; }
  // The page images for the main screen's mode in pixels.
  static std::vector<std::string> guideImageNames(platform::base::Size pixels);

 private:
  std::shared_ptr<UICustomPageController> pageView_;
};
