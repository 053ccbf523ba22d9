// The about and QR-code pages of the right menu: what they show, in which
// language and size, and that the code carries the download address.
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/device/usage_report.h"
#include "platform/render/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "src/app/AboutViewController.h"
#include "src/app/ErWeiMaViewController.h"
#include "tests/src/app/support/app_test_env.h"

namespace {

using platform::ui::NavigationController;
using platform::ui::ViewController;

// The text of the QR code found in a picture, read by an independent decoder; "" when none is found.
std::string decodeQrCode(const platform::render::Image& image) {
  // The pixels are premultiplied ARGB words in native (little-endian) order: B, G, R, A in memory.
  ZXing::ImageView view(reinterpret_cast<const uint8_t*>(image.data()), image.pixelWidth(), image.pixelHeight(),
                        ZXing::ImageFormat::BGRX, image.stride());
  auto result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
  return result.isValid() ? result.text() : "";
}

class AboutAndQrPagesTest : public hesha::test::AppTest {
 protected:
  void TearDown() override {
    platform::ui::setLanguage("zh-Hans");
    AppTest::TearDown();
  }

  // Pushes page over a plain root in a navigation controller, as the right menu does.
  std::shared_ptr<NavigationController> show(std::shared_ptr<ViewController> page) {
    auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window()->setRootViewController(nav);
    nav->pushViewController(std::move(page), true);
    clock().advance(NavigationController::kTransitionDuration);
    drain();
    return nav;
  }
};

TEST_F(AboutAndQrPagesTest, AboutPageShowsVersionAndTextsInTheLanguagesSize) {
  struct Case {
    std::string language;
    std::string title;
    double version, description, footer;
  };
  const Case cases[] = {
      {"zh-Hans", "关于我们", 17, 17, 15},
      {"en", "About Us", 14, 16, 14},
  };
  setRunningVersion("2.3.1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    platform::ui::setLanguage(c.language);
    auto page = std::make_shared<AboutViewController>();
    auto nav = show(page);

    EXPECT_TRUE(sees(c.title));
    auto version = findText("V2.3.1");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->font().size, c.version);
    EXPECT_EQ(page->descriptionLabel()->font().size, c.description);
    EXPECT_EQ(page->descriptionLabel()->numberOfLines(), 0);
    EXPECT_EQ(page->footerLabel()->font().size, c.footer);
    EXPECT_EQ(page->footerLabel()->text(), platform::ui::localized("© Hesha City Transport Bureau"));
    // The 57-point icon is centred on the 320-point screen.
    EXPECT_EQ(page->iconView()->frame().origin.x, 131.5);
    EXPECT_TRUE(page->iconView()->image());

    // The back item takes the page away again.
    ASSERT_TRUE(tapText(platform::ui::localized("Back")));
    clock().advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
  }
}

TEST_F(AboutAndQrPagesTest, QrPageDrawsTheConfiguredDownloadAddressAndReportsItsVisit) {
  platform::device::UsageReport::startWithAppKey("test-key");
  auto page = std::make_shared<ErWeiMaViewController>();
  auto nav = show(page);

  EXPECT_TRUE(sees("二维码"));
  EXPECT_TRUE(sees("扫一扫，下载悦程禾沙"));
  ASSERT_EQ(page->codedAddress(), "https://www.hesha-city.cn/app/download");
  auto frame = page->codeView()->frame();
  EXPECT_EQ(frame.origin.x, 30);
  EXPECT_EQ(frame.size.width, 260);

  // What a phone camera would read off the page is the address itself.
  EXPECT_EQ(decodeQrCode(*platform::ui::snapshot(*page->view())), page->codedAddress());

  ASSERT_TRUE(tapText("返回"));
  clock().advance(NavigationController::kTransitionDuration);
  std::vector<std::string> events;
  for (const auto& entry : platform::device::UsageReport::readLog())
    if (entry.value("page", "") == ErWeiMaViewController::kPageName) events.push_back(entry.value("type", ""));
  EXPECT_EQ(events, (std::vector<std::string>{"pageBegin", "pageEnd"}));
}

TEST_F(AboutAndQrPagesTest, QrPageCarriesLongAndNonAsciiAddressesWhole) {
  const std::string addresses[] = {
      "http://h.cn/",
      "https://www.hesha-city.cn/app/download?channel=右侧菜单&from=二维码页",
      "https://www.hesha-city.cn/app/download?ref=" + std::string(240, 'x'),
  };
  for (const auto& address : addresses) {
    SCOPED_TRACE(address);
    config_["APP_DOWNLOAD_PAGE"] = address;
    reinstallFactory();
    auto page = std::make_shared<ErWeiMaViewController>();
    show(page);
    ASSERT_EQ(page->codedAddress(), address);
    EXPECT_NE(page->codeView()->image(), platform::render::imageNamed("erweima"));
    EXPECT_EQ(decodeQrCode(*platform::ui::snapshot(*page->codeView())), address);
  }
}

TEST_F(AboutAndQrPagesTest, QrPageWithoutAnAddressShowsTheShippedPicture) {
  config_.erase("APP_DOWNLOAD_PAGE");
  reinstallFactory();
  auto page = std::make_shared<ErWeiMaViewController>();
  show(page);
  EXPECT_EQ(page->codedAddress(), "");
  EXPECT_EQ(page->codeView()->image(), platform::render::imageNamed("erweima"));
}

}  // namespace
