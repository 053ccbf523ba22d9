#pragma once
// The app started the way a user starts it, up to the home screen in the
// deck: the application delegate launches, the start page leaves, and the
// side-menu deck with the home grid, the left and the right menu is the
// window's root. Tests then drive it with the finger.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/record.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/side_menu_deck.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/view_controller.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ClassFactory.h"
#include "src/Utility/Customm/ReadSqliteData.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/AppDelegate.h"
#include "src/app/AppScreens.h"
#include "src/app/HomeGridCell.h"
#include "src/app/LeftViewController.h"
#include "src/app/RightViewController.h"
#include "src/app/ViewController.h"
#include "tests/src/app/support/app_test_env.h"

namespace hesha::test {

// A screen standing in for a feature page: it only remembers how it was made.
class StandInPage : public platform::ui::ViewController {
 public:
  StandInPage(std::string name, std::string interfaceFile) : name_(std::move(name)), file_(std::move(interfaceFile)) {}
  std::string className() const override { return name_; }
  const std::string& madeWith() const { return file_; }

 private:
  std::string name_;
  std::string file_;
};

class HomeFrameTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    registerStartScreens();
    registerHomeScreens();
  }
  void TearDown() override {
    for (auto& name : standIns_) ScreenRegistry::shared().remove(name);
    app.reset();
    AppTest::TearDown();
  }

  // The first start: the guide writes the thirteen tiles, its start button brings the deck.
  void launchFirstStart() {
    app = AppDelegate::create(config());
    app->didFinishLaunchingWithOptions(platform::base::Record::object());
    app->bringMainViewToFrontFromGuide();
    settle();
  }

  // A later start with these tile rows (nameKey, position, class, title, tag, state)
  // in the main-page table: the loading page, then the deck.
  struct Row {
    std::string nameKey, position, className, title, tag, state = "A";
  };
  void launchWith(const std::vector<Row>& rows) {
    auto cfg = ClassFactory::getInstance()->getLocalCfg();
    setKeyValue("SAVE_BUNDLE_VERSION", "1.0.0");
    setKeyValue("DataBaseVersion", cfg->getDataBaseVersion().value_or("1"));
    const std::string table = cfg->getMainPageSqliteFile().value_or("");
    for (const auto& r : rows) store()->insertData(table, r.nameKey, r.position, r.className, r.title, r.tag, r.state);
    app = AppDelegate::create(config());
    app->didFinishLaunchingWithOptions(platform::base::Record::object());
    app->bringMainViewToFrontFromLoading();
    settle();
  }

  // Lets animations and posted work finish.
  void settle() {
    attachWindow(app->window());
    clock().advance(2);
    drain();
    layout();
  }

  std::shared_ptr<ViewController> home() const {
    return std::dynamic_pointer_cast<ViewController>(app->centerViewController());
  }
  std::shared_ptr<platform::ui::SideMenuDeck> deck() const { return app->getMainView(); }
  std::shared_ptr<platform::ui::NavigationController> nav() const { return app->getMianNav(); }
  std::shared_ptr<LeftViewController> leftMenu() const {
    return std::dynamic_pointer_cast<LeftViewController>(deck()->leftController());
  }
  std::shared_ptr<RightViewController> rightMenu() const {
    return std::dynamic_pointer_cast<RightViewController>(deck()->rightController());
  }
  bool leftOpen() const { return !deck()->isSideClosed(platform::ui::DeckSide::Left); }
  bool rightOpen() const { return !deck()->isSideClosed(platform::ui::DeckSide::Right); }
  void openLeft() {
    deck()->toggleLeftView();
    settle();
  }
  void openRight() {
    deck()->toggleRightView();
    settle();
  }

  // The home grid's tile cell for an item of the tile section (null when not in sight).
  std::shared_ptr<HomeGridCell> tile(int item) const {
    return std::dynamic_pointer_cast<HomeGridCell>(
        home()->collectionView->cellForItemAtIndexPath(platform::ui::IndexPath::forItem(item, 1)));
  }
  void tapTile(int item) {
    auto cell = tile(item);
    ASSERT_TRUE(cell) << "tile " << item << " is not in sight";
    finger().tap(platform::ui::TouchDriver::centerOf(*cell));
    settle();
  }

  // Registers a page under a class name for this test; it remembers the interface file it was made with.
  void registerStandIn(const std::string& className) {
    ScreenRegistry::shared().add(className, [className](const std::string& file) {
      return std::make_shared<StandInPage>(className, file);
    });
    standIns_.push_back(className);
  }
  std::shared_ptr<StandInPage> topPage() const {
    return std::dynamic_pointer_cast<StandInPage>(nav()->topViewController());
  }

  std::shared_ptr<AppDelegate> app;

 private:
  std::vector<std::string> standIns_;
};

}  // namespace hesha::test
