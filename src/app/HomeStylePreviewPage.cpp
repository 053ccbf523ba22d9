/*
 * Builds a chooser preview page from the subclass's tiles. On load, initData turns tiles() into
 * name/image/opens records grouped into rows, and initUI places one custom button per record at
 * fixed positions. Rows are spaced wider on a 640 x 1136 screen. Only records with a non-empty
 * "opens" get a tap action, which creates that screen by class name and presents it in a
 * navigation stack of its own.
 */
#include "src/app/HomeStylePreviewPage.h"

#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "src/Utility/Customm/ArrayOperate.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/UICustomButton.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"

using platform::base::Record;

namespace {

// The 640 x 1136 pixel screen has room for taller rows.
bool tallScreen() {
  auto& app = platform::ui::Application::shared();
  auto size = app.screenSize();
  // At 320 x 568 points and scale 2 this gives 640 x 1136, so the result is true; any other size
  // or scale gives false.
  return size.width * app.screenScale() == 640 && size.height * app.screenScale() == 1136;
}

}  // namespace

HomeStylePreviewPage::HomeStylePreviewPage()
    : ViewController(""), m_pDataAry(std::make_shared<Record>(Record::array())) {}

void HomeStylePreviewPage::viewDidLoad() {
  ViewController::viewDidLoad();
  // initData must run before initUI, because initUI lays out only what m_pDataAry holds.
  initData();
  initUI();
}

const Record& HomeStylePreviewPage::dataRows() const { return *m_pDataAry; }

void HomeStylePreviewPage::initData() {
  Record all = Record::array();
  for (const auto& tile : tiles())
    all.push_back(Record{{"name", tile.name}, {"image", tile.image}, {"opens", tile.opens}});
  *m_pDataAry = ArrayOperate::spliteArray(all, 3);
}

void HomeStylePreviewPage::initUI() {
  bool tall = tallScreen();
  const Record& rows = *m_pDataAry;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Record& row = rows[i];
    // For row 2 this gives y = 2*102+15 = 219 on the tall screen and 2*87+10 = 184 otherwise.
    double y = tall ? double(i) * 102 + 15 : double(i) * 87 + 10;
    for (size_t j = 0; j < row.size(); ++j) {
      // Columns sit at x = 15, 115 and 215; each tile is 90 wide, leaving 10-point gaps.
      auto tile = UICustomButton::create(platform::base::Rect{double(j) * 100 + 15, y, 90, 62}, 1, 0);
      tile->setExclusiveTouch(false);
      tile->setMovieNameFontSize(16);
      // A name wider than its tile ("禾沙交通之声", "Journey Plan") shrinks a little rather than lose its ends.
      if (auto name = tile->nameLabel()) {
        name->setAdjustsFontSizeToFitWidth(true);
        name->setMinimumScaleFactor(0.8);
      }
      tile->setMovieName(platform::ui::localized(row[j].value("name", "")));
      tile->setMovieNameColor();  // white reads on the chooser's dark background
      tile->setButtonBackgroundImage(platform::render::imageNamed(row[j].value("image", "")));
      tile->setImageEdgeInsets(platform::base::EdgeInsets{0, 14, 0, 14});
      // A tile with an empty "opens" gets no target, so tapping it does nothing.
      if (const std::string opens = row[j].value("opens", ""); !opens.empty()) {
        // The action holds the page weakly, so a tile does not keep its page alive, and a tap
        // after the page is gone does nothing.
        std::weak_ptr<HomeStylePreviewPage> weak = sharedAs<HomeStylePreviewPage>();
        tile->addTarget(
            weak,
            [weak, opens](platform::ui::Control&, const platform::ui::Event*) {
              if (auto self = weak.lock()) self->openTile(opens);
            },
            platform::ui::ControlEvent::TouchUpInside);
      }
      view()->addSubview(tile);
    }
  }
}

void HomeStylePreviewPage::openTile(const std::string& screenClass) {
  auto screen = ScreenRegistry::shared().create(screenClass);
  // An unregistered class name makes create return nothing, and the tap is ignored.
  if (!screen) return;
  presentViewController(UICustomNavImage::addNavgationWithPushPage(std::move(screen)), true);
}
