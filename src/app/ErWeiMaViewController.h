#pragma once
// The QR-code page, opened from the right menu: a QR code of the app's
// download page (the configuration's APP_DOWNLOAD_PAGE) that another phone
// scans, and a line asking to scan it. Built in code; no request, no state.
// When no address is configured the shipped "erweima" picture stands in.
// Main thread.
#include <memory>
#include <string>

#include "src/Utility/Customm/Widgets/BasicViewController.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

class ErWeiMaViewController : public BasicViewController {
 public:
  static constexpr const char* kPageName = "二维码";  // its usage-report page

  ErWeiMaViewController();
  std::string className() const override { return "ErWeiMaViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The address the code carries ("" when none is configured).
  const std::string& codedAddress() const { return address_; }
  std::shared_ptr<platform::ui::ImageView> codeView() const { return code_; }

 private:
  std::string address_;
  std::shared_ptr<platform::ui::ImageView> code_;
  std::shared_ptr<platform::ui::Label> caption_;
};
