/*
 * Builds the about page in code when its view loads: a centred icon, a "V"-prefixed version label,
 * a wrapping description and a grey footer near the screen's bottom. Font sizes drop for English.
 * Each appearance re-applies the navigation bar's image.
 */
#include "src/app/AboutViewController.h"

#include "platform/base/color.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Color;
using platform::base::Rect;
using platform::render::Font;
using platform::render::TextAlignment;
using platform::ui::Application;
using platform::ui::localized;

namespace {

constexpr const char* kDescription =
    "悦程禾沙客户端，为您提供实时公交、最佳召车点、停车诱导、交通快讯等服务。尽情享受，一触即发！";
constexpr const char* kFooterKey = "© Hesha City Transport Bureau";

}  // namespace

// The empty interface-file name means nothing is loaded from a file; initUI builds every view.
AboutViewController::AboutViewController() : BasicViewController("") {}

void AboutViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  initNav(localized("About Us"));
  initUI();
  view()->setBackgroundColor(kPageGrey);
}

void AboutViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  // This runs on every appearance, not once at load, so the bar image is set again each time the
  // page comes back into view.
  UICustomNavImage::changeNavigationImg(navigationController(), UICustomNavImage::barImage(), true);
}

void AboutViewController::initUI() {
  // The icon and description use the view's width; the version and footer labels use the screen's
  // width.
  double viewWidth = view()->bounds().size.width;
  auto screen = Application::shared().screenSize();
  // English runs longer than Chinese: a size smaller keeps each text on its lines.
  bool english = platform::ui::currentLanguage() == "en";

  // The 57-point icon is centred horizontally. With a 320-point view, x = (320 - 57) / 2 = 131.5.
  icon_ = platform::ui::makeView<platform::ui::ImageView>(Rect{(viewWidth - 57) / 2, 50, 57, 57});
  icon_->setImage(platform::render::imageNamed("icon"));
  view()->addSubview(icon_);

  // One line of these fonts is taller than the 15-point rows of the layout:
  // the labels grow about the same centre lines, so no text is cut.
  version_ = makeLabel(Rect{10, 115 - 5, screen.width - 20, 15 + 10}, Font::system(english ? 14 : 17), Color::black(),
                       "", TextAlignment::Center);
  // When no version is configured, value_or gives an empty string and the label shows "V" alone.
  version_->setText("V" + LocalCfg::getVersions().value_or(""));
  view()->addSubview(version_);

  description_ = makeLabel(Rect{15, 140, viewWidth - 30, 100}, Font::system(english ? 16 : 17), Color::black(), "",
                           TextAlignment::Left);
  // Zero lifts the label's line limit, so the description wraps inside its 100-point-high frame.
  description_->setNumberOfLines(0);
  description_->setText(kDescription);
  view()->addSubview(description_);

  // y is 60 and 64 points above the screen's bottom, less 5 more for the grown row. With a
  // 568-point screen that is 568 - 60 - 64 - 5 = 439.
  footer_ = makeLabel(Rect{10, screen.height - 60 - 64 - 5, screen.width - 20, 15 + 10},
                      Font::system(english ? 14 : 15), Color::black(), "", TextAlignment::Center);
  footer_->setTextColor(Color::rgba(110, 110, 110));
  // The footer text goes through localized, so a translation of this key replaces it.
  footer_->setText(localized(kFooterKey));
  view()->addSubview(footer_);
}
