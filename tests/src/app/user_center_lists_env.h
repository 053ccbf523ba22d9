#pragma once
// What the message box and favourites tests share on top of the app fixture:
// the toolkit's screen services (alerts, opening addresses), the two list
// screens registered, a main navigation controller in the key window, a
// login that the stand-in server knows (a real session), and small readers
// for rows, alerts and the short texts a user sees.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/render/image.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/MainNavigationController.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/ToolkitScreenServices.h"
#include "src/app/UserCenterLists.h"
#include "tests/src/app/support/app_test_env.h"
#include "tests/support/fake_http_server.h"

namespace hesha::test {

// A screen that a list opens by class name: it records that it was made.
struct OpenedScreen : BasicViewController {
  explicit OpenedScreen(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }
  std::string name_;
};

class UserCenterListTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    platform::ui::setLanguage("en");
    platform::render::setImageSearchPath(resourcesDir());
    installToolkitScreenServices();
    registerUserCenterListScreens();
    home_ = std::make_shared<BasicViewController>();
    nav_ = makeMainNavigationController(home_);
    window()->setRootViewController(nav_);
    drain();
  }

  void TearDown() override {
    for (auto& alert : platform::ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    for (auto& name : registered_) ScreenRegistry::shared().remove(name);
    if (window()) window()->setRootViewController(nullptr);
    nav_.reset();
    home_.reset();
    setScreenServices(nullptr);
    platform::ui::setLanguage("zh-Hans");
    AppTest::TearDown();
  }

  // Points the user server at a scripted fake (its paths under /hesha/).
  void useFakeServer(FakeHttpServer& fake) {
    config_["HttpServerUserAddr"] = fake.baseUrl() + "hesha";
    reinstallFactory();
  }
  static std::string fakePath(const std::optional<std::string>& method) { return "/hesha/" + method.value_or(""); }

  // Registers a stand-in for a screen that is not built, for this test only.
  void provideScreen(const std::string& name, ScreenRegistry::Factory factory = {}) {
    if (!factory) factory = [name](const std::string&) { return std::make_shared<OpenedScreen>(name); };
    ScreenRegistry::shared().add(name, std::move(factory));
    registered_.push_back(name);
  }

  // Pushes a list screen (without animation) and lets it appear.
  template <class T>
  std::shared_ptr<T> open(const std::string& className) {
    auto screen = std::dynamic_pointer_cast<T>(ScreenRegistry::shared().create(className));
    EXPECT_TRUE(screen) << className;
    if (!screen) return nullptr;
    nav_->pushViewController(screen, false);
    drain();
    layout();
    return screen;
  }

  std::string topClass() const {
    auto top = nav_->topViewController();
    return top ? top->className() : "";
  }

  // The text of the alert on screen ("" for none) and its dismissal.
  static std::string alertMessage() {
    auto alerts = platform::ui::AlertView::visibleAlerts();
    return alerts.empty() ? "" : alerts.back()->message();
  }
  static void dismissAlerts() {
    for (auto& alert : platform::ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
  }

  // The cell a row shows after scrolling it into sight.
  std::shared_ptr<platform::ui::TableViewCell> rowCell(platform::ui::TableView& table, int row) {
    auto path = platform::ui::IndexPath::forRow(row, 0);
    table.scrollToRowAtIndexPath(path, platform::ui::TableViewScrollPosition::None, false);
    drain();
    layout();
    return table.cellForRowAtIndexPath(path);
  }
  void tapRow(platform::ui::TableView& table, int row) {
    auto cell = rowCell(table, row);
    ASSERT_TRUE(cell) << "row " << row;
    ASSERT_TRUE(finger().tap(*cell));
    drain();
  }
  // Swipes a row from right to left and confirms the delete button it shows.
  void swipeToDelete(platform::ui::TableView& table, int row) {
    auto cell = rowCell(table, row);
    ASSERT_TRUE(cell) << "row " << row;
    const auto frame = cell->convert(cell->bounds(), window().get());
    finger().swipe(platform::base::Point{frame.maxX() - 20, frame.midY()},
                   platform::base::Point{frame.minX() + 20, frame.midY()});
    drain();
    ASSERT_TRUE(cell->deleteConfirmationButton()) << "no delete button on row " << row;
    ASSERT_TRUE(finger().tap(*cell->deleteConfirmationButton()));
    drain();
    layout();
  }
  // Drags the list up from its middle by distance points and lets go.
  void pullUp(platform::ui::TableView& table, double distance) {
    auto frame = table.convert(table.bounds(), window().get());
    const platform::base::Point start{frame.midX(), frame.maxY() - 20};
    finger().drag(start, {start.x, start.y - distance}, 20, 0.5);
    drain();
  }

  std::shared_ptr<BasicViewController> home_;
  std::shared_ptr<platform::ui::NavigationController> nav_;
  std::vector<std::string> registered_;
};

}  // namespace hesha::test
