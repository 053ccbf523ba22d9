#pragma once
// What the core-service tests share: a private sandbox, the app's
// configuration (optionally pointed at a loopback server), a ClassFactory
// made from it, and screen services that record what the core asked the
// toolkit to show.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "src/Utility/Customm/ScreenServices.h"
#include "tests/support/test_env.h"

class ClassFactory;
class LocalCfg;

namespace hesha::test {

class RecordingScreens : public ScreenServices {
 public:
  std::vector<AlertRequest> alerts;
  int loginPushes = 0;
  std::vector<ScreenRef> presentedOver;
  std::vector<ScreenRef> popped;
  std::vector<std::string> opened;
  std::vector<MapButtonRequest> mapButtons;
  std::vector<platform::base::Rect> lines;
  std::vector<platform::base::Rect> badgeFrames;
  std::vector<BorderStyle> borders;
  std::vector<std::string> badgeTexts;
  platform::base::Size pixelSize{640, 960};

  void showAlert(AlertRequest alert) override { alerts.push_back(std::move(alert)); }
  void pushLoginPage() override { ++loginPushes; }
  void presentLoginPage(const ScreenRef& over) override { presentedOver.push_back(over); }
  void popScreen(const ScreenRef& screen) override { popped.push_back(screen); }
  bool openURL(const std::string& address) override {
    opened.push_back(address);
    return true;
  }
  platform::base::Size mainScreenPixelSize() const override { return pixelSize; }
  void addMapButton(const ScreenRef&, MapButtonRequest button) override { mapButtons.push_back(std::move(button)); }
  void addLine(const ScreenRef&, platform::base::Rect frame, platform::base::Color) override { lines.push_back(frame); }
  BadgeViews makeBadge(platform::base::Rect frame) override {
    badgeFrames.push_back(frame);
    return {};
  }
  void setBorder(const ViewRef&, const BorderStyle& style) override { borders.push_back(style); }
  void setBadgeText(const ViewRef&, const std::string& text) override { badgeTexts.push_back(text); }
};

// Screen and view handles for tests: the core passes them along and compares
// them, it never looks inside one.
ScreenRef fakeScreen();
ViewRef fakeView();

// The shipped configuration (resources/LocalCfg.plist).
platform::base::Record appConfig();
// The configuration with the user, map and traffic servers on 127.0.0.1:port
// (paths kept: "/hesha/", "/lbs/", "/traffic/").
platform::base::Record configForPort(int port);

class CoreTest : public MainLoopTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A LocalCfg made from config, installed in a new ClassFactory.
  std::shared_ptr<ClassFactory> install(const platform::base::Record& config);
  std::shared_ptr<ClassFactory> factory() const { return factory_; }
  // The key-value table of the installed configuration.
  std::string keyValueTable() const;
  // Writes the account record as a login would.
  void logIn(const std::string& userId);
  void logOut();

  TempDir sandbox_;
  std::shared_ptr<RecordingScreens> screens_ = std::make_shared<RecordingScreens>();

 private:
  std::shared_ptr<ClassFactory> factory_;
  std::shared_ptr<ScreenServices> previousScreens_;
};

}  // namespace hesha::test
