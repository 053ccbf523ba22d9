#include "src/app/ErWeiMaViewController.h"

#include "platform/base/color.h"
#include "platform/device/usage_report.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/app/QRCodeEncoder.h"

using platform::base::Color;
using platform::base::Rect;
using platform::ui::Application;
using platform::ui::localized;

namespace {

constexpr double kCodeWidth = 260;
constexpr double kCodeHeight = 264;

std::string downloadAddress() { return appConfig().getAppDownloadPage().value_or(""); }

// A code a phone camera reads at arm's length: level M survives a smudge.
std::shared_ptr<platform::render::Image> codeImage(const std::string& address) {
  if (address.empty()) return platform::render::imageNamed("erweima");
  auto symbol = QRCodeEncoder::encode(address, QRCodeEncoder::ErrorCorrection::Medium);
  if (!symbol) return platform::render::imageNamed("erweima");
  return QRCodeEncoder::render(*symbol, kCodeWidth, kCodeHeight, Application::shared().screenScale());
}

}  // namespace

ErWeiMaViewController::ErWeiMaViewController() : BasicViewController("") {}

void ErWeiMaViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(Color::white());
  initNav(localized("QR Code"));

  double screenWidth = Application::shared().screenSize().width;
  address_ = downloadAddress();
  code_ = platform::ui::makeView<platform::ui::ImageView>(
      Rect{(screenWidth - kCodeWidth) / 2, 44, kCodeWidth, kCodeHeight});
  code_->setImage(codeImage(address_));
  view()->addSubview(code_);

  caption_ = platform::ui::makeView<platform::ui::Label>(Rect{15, 308, screenWidth - 30, 45});
  caption_->setText(localized("Scan to download Pelundra."));
  caption_->setFont(platform::render::Font::system(17));
  caption_->setTextAlignment(platform::render::TextAlignment::Center);
  caption_->setNumberOfLines(2);
  caption_->setBackgroundColor(Color::clear());
  view()->addSubview(caption_);
}

void ErWeiMaViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  UICustomNavImage::changeNavigationImg(navigationController(), UICustomNavImage::barImage(), true);
  platform::device::UsageReport::beginLogPageView(kPageName);
}

void ErWeiMaViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(true);
  (void)animated;
  platform::device::UsageReport::endLogPageView(kPageName);
}
