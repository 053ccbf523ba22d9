#pragma once
// The about page, opened from the right menu: the app's icon, its version
// ("V" and the bundle's short version), a line on what the service offers and
// a footer. Built in code; it sends no request and keeps no state. Main thread.
#include <memory>

#include "src/Utility/Customm/Widgets/BasicViewController.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

class AboutViewController : public BasicViewController {
 public:
  AboutViewController();
  std::string className() const override { return "AboutViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // What the page shows (tests read them as a user would).
  std::shared_ptr<platform::ui::ImageView> iconView() const { return icon_; }
  std::shared_ptr<platform::ui::Label> versionLabel() const { return version_; }
  std::shared_ptr<platform::ui::Label> descriptionLabel() const { return description_; }
  std::shared_ptr<platform::ui::Label> footerLabel() const { return footer_; }

 private:
  void initUI();

  std::shared_ptr<platform::ui::ImageView> icon_;
  std::shared_ptr<platform::ui::Label> version_;
  std::shared_ptr<platform::ui::Label> description_;
  std::shared_ptr<platform::ui::Label> footer_;
};
