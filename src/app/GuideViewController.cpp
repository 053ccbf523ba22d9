/*
 * Shows the guide pages in a page controller sized to the view and chooses the image set by the
 * screen's size in pixels. When the page controller fires its action, control passes to the main
 * delegate on a later run-loop turn.
 */
#include "src/app/GuideViewController.h"

#include "platform/base/run_loop.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/app/AppDelegate.h"
#include "src/app/UICustomPageController.h"

GuideViewController::GuideViewController() {
  actions().add("removeLoadingForm", [this](platform::ui::Object&) { removeLoadingForm(); });
}

std::vector<std::string> GuideViewController::guideImageNames(platform::base::Size pixels) {
  // Only these two exact pixel sizes get the "guide_N" images; every other screen, including
  // rotated sizes, gets "guide_0N".
  if ((pixels.width == 640 && pixels.height == 1136) || (pixels.width == 750 && pixels.height == 1334))
    return {"guide_1", "guide_2", "guide_3"};
  return {"guide_01", "guide_02", "guide_03"};
}

void GuideViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(platform::base::Color::red());
  pageView_ = std::make_shared<UICustomPageController>(view()->bounds());
  // The page controller calls back through this object with the action name that the constructor
  // registers.
  pageView_->pSender = sharedAs<platform::ui::Object>();
  pageView_->pSel = "removeLoadingForm";
  if (!pageView_->isShow()) {
    auto& app = platform::ui::Application::shared();
    // Pixel size is the screen's point size times its scale.
    platform::base::Size pixels{app.screenSize().width * app.screenScale(),
                                app.screenSize().height * app.screenScale()};
    std::vector<std::shared_ptr<platform::render::Image>> images;
    for (auto& name : guideImageNames(pixels)) images.push_back(platform::render::imageNamed(name));
    pageView_->reloadPageControlDataArray(images);
  }
  view()->addSubview(pageView_);
}

// The delegate releases this page and its button: it does so after the tap has been delivered.
void GuideViewController::removeLoadingForm() {
  platform::base::postMain([] {
    if (auto delegate = ExamplesOfobjects::getMainDelegate()) delegate->bringMainViewToFrontFromGuide();
  });
}
