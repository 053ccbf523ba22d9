#include "src/app/ErWeiMaViewController.h"

#include <qrencode.h>

#include <algorithm>
#include <cmath>

#include "platform/base/color.h"
#include "platform/device/usage_report.h"
#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"

using platform::base::Color;
using platform::base::Rect;
using platform::ui::Application;
using platform::ui::localized;

namespace {

constexpr double kCodeWidth = 260;
constexpr double kCodeHeight = 264;

std::string downloadAddress() { return appConfig().getAppDownloadPage().value_or(""); }

// The symbol drawn dark on white with a quiet zone of 4 modules, at the
// largest whole number of pixels per module that fits, centred in an image of
// width x height points. Whole pixels per module keep the edges crisp for a
// camera. Nothing when the text does not fit a symbol.
std::shared_ptr<platform::render::Image> drawCode(const std::string& text, double width, double height, double scale) {
  // Level M survives a smudge at arm's length; version 0 picks the smallest that holds the text.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                        QR_ECLEVEL_M),
      &QRcode_free);
  if (!code) return nullptr;
  const int modules = code->width;
  const int modulesWide = modules + 8;
  const int pixelWidth = static_cast<int>(width * scale + 0.5);
  const int pixelHeight = static_cast<int>(height * scale + 0.5);
  const int pixelsPerModule = std::min(pixelWidth, pixelHeight) / modulesWide;
  if (pixelsPerModule < 1) return nullptr;
  auto image = platform::render::Image::create(pixelWidth, pixelHeight, scale);
  platform::render::Canvas canvas(image);
  canvas.fillRect(Rect{0, 0, width, height}, Color::white());
  const double module = pixelsPerModule / scale;
  const double side = module * modulesWide;
  const double left = std::floor((width - side) / 2 * scale) / scale + 4 * module;
  const double top = std::floor((height - side) / 2 * scale) / scale + 4 * module;
  // Bit 0 of each byte is the module's colour (1 dark); the other bits describe the module's role.
  for (int y = 0; y < modules; ++y)
    for (int x = 0; x < modules; ++x)
      if (code->data[y * modules + x] & 1)
        canvas.fillRect(Rect{left + x * module, top + y * module, module, module}, Color::black());
  return image;
}

std::shared_ptr<platform::render::Image> codeImage(const std::string& address) {
  std::shared_ptr<platform::render::Image> image;
  if (!address.empty()) image = drawCode(address, kCodeWidth, kCodeHeight, Application::shared().screenScale());
  return image ? image : platform::render::imageNamed("erweima");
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
