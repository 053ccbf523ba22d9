/*
 * Builds the home-style chooser screen: a background picture, a paging strip of three preview
 * pages held as child view controllers, and above it a title, three style buttons with a sliding
 * underline, and a confirm button. The style buttons and the strip's deceleration callback both go
 * through navTypeBtnPress, which keeps currentTap_, the strip's offset, the underline's position
 * and the buttons' title colours in step. The confirm button passes currentTap_ to the main
 * delegate and removes the view. viewDidLoad builds the strip before the title row, so the
 * buttons, underline and confirm button are added after it in subview order.
 */
#include "src/app/SettingHomePageViewController.h"

#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/app/AppDelegate.h"
#include "src/app/HomePageBusenessViewController.h"
#include "src/app/HomePageByCarViewController.h"
#include "src/app/HomePagePublicViewController.h"

using platform::base::Color;
using platform::base::Rect;
using platform::ui::Application;
using platform::ui::localized;

namespace {

// Title colour of the chosen style button; the other two are white.
const Color kChosenTitle = Color::rgba(71, 176, 237);

// True only when the screen measures 640 by 1136 pixels (points times scale), e.g. 320 by 568 at
// scale 2; the background picture, the strip height and the confirm button's position depend on
// it.
bool tallScreen() {
  auto& app = Application::shared();
  auto size = app.screenSize();
  return size.width * app.screenScale() == 640 && size.height * app.screenScale() == 1136;
}

// Decides the 30-point top inset and the driving page's height.
bool modernSystem() { return Application::shared().systemVersionAtLeast("7.0"); }

// Room for the status bar from 7.0 on.
double topInset() { return modernSystem() ? 30 : 10; }

}  // namespace

SettingHomePageViewController::SettingHomePageViewController() : BasicViewController("") {}

void SettingHomePageViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(Color::blue());
  // The background is added first and the title row last, so each later view lies over the earlier
  // ones.
  initMainPageBackground();
  addMidContentView();
  addNavTitleView();
}

void SettingHomePageViewController::initMainPageBackground() {
  auto background = platform::ui::makeView<platform::ui::ImageView>(view()->bounds());
  background->setImage(platform::render::imageNamed(tallScreen() ? "main_background_ios7" : "main_background1_ios7"));
  view()->addSubview(background);
}

void SettingHomePageViewController::addNavTitleView() {
  double t = topInset();
  // Centred over the whole width: the English name is wider than the Chinese
  // one; and as tall as a bold 24-point line, three points up, so that its
  // descender ("YueCheng") keeps its foot above the style buttons.
  auto title = platform::ui::makeView<platform::ui::Label>(Rect{10, t - 3, 300, 36});
  title->setText(localized("Pelundra"));
  title->setTextColor(Color::white());
  title->setTextAlignment(platform::render::TextAlignment::Center);
  title->setFont(platform::render::Font::boldSystem(24));
  title->setBackgroundColor(Color::clear());
  view()->addSubview(title);

  static const char* const styles[] = {"Public travel", "Driving go", "Business Users"};
  // Weak pointer for the button closures, so the buttons, which the view holds, do not keep this
  // controller alive; the casts turn the shared_from_this result into a pointer to this class.
  auto weak = std::weak_ptr<SettingHomePageViewController>(std::static_pointer_cast<SettingHomePageViewController>(
      std::static_pointer_cast<platform::ui::ViewController>(shared_from_this())));
  for (int i = 0; i < 3; ++i) {
    // Three 106-point buttons side by side from x = 5: button i spans 106·i + 5 to 106·i + 111,
    // e.g. the last from 217 to 323. Its tag kFirstStyleTag + i lets navTypeBtnPress recover i.
    auto button = platform::ui::makeView<platform::ui::Button>(Rect{i * 106.0 + 5, t + 30, 106, 39});
    button->setTag(kFirstStyleTag + i);
    button->setTitle(localized(styles[i]));
    button->setFont(platform::render::Font::system(18));
    button->setBackgroundColor(Color::clear());
    // Style 0 starts chosen, matching currentTap_'s initial 0 and the strip's zero offset.
    button->setTitleColor(i == 0 ? kChosenTitle : Color::white());
    button->addTarget(
        weak,
        [weak](platform::ui::Control& sender, const platform::ui::Event*) {
          if (auto self = weak.lock()) self->navTypeBtnPress(static_cast<platform::ui::Button&>(sender));
        },
        platform::ui::ControlEvent::TouchUpInside);
    view()->addSubview(button);
    // Kept so that styleButton and navTypeBtnPress can reach all three buttons.
    styleButtons_[static_cast<size_t>(i)] = button;
  }

  // A 1-point separator across the full width under the buttons.
  auto line = platform::ui::makeView<platform::ui::Label>(Rect{0, t + 68, 320, 1});
  line->setBackgroundColor(Color::rgba(101, 191, 242));
  view()->addSubview(line);
  // The 4-point underline, one button wide, starting at x 0 to 106 under the first button;
  // slideNavTabBarBg moves only its centre.
  m_pLineLab = platform::ui::makeView<platform::ui::Label>(Rect{0, t + 67, 106, 4});
  m_pLineLab->setBackgroundColor(Color::rgba(87, 151, 222));
  view()->addSubview(m_pLineLab);

  // The confirm button's top is height − 20 − 35 − 44 on a tall screen, e.g. 568 gives 469, and
  // height − 20 − 15 − 44 otherwise.
  double height = Application::shared().screenSize().height;
  confirm_ =
      platform::ui::makeView<platform::ui::Button>(Rect{95, height - 20 - (tallScreen() ? 35 : 15) - 44, 130, 39});
  confirm_->setCornerRadius(5);
  confirm_->setBackgroundColor(Color::rgba(253, 113, 19));
  confirm_->setTitle("设置为首页");
  confirm_->setTitleColor(Color::white());
  // Confirm reaches setHomePageStyle through the same weak pointer.
  confirm_->addTarget(
      weak,
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->setHomePageStyle();
      },
      platform::ui::ControlEvent::TouchUpInside);
  view()->addSubview(confirm_);
}

void SettingHomePageViewController::addMidContentView() {
  bool tall = tallScreen();
  // Strip height is 321 on a tall screen and 281 otherwise; the content is three page widths wide,
  // 960 points.
  double h = tall ? 321 : 281;
  m_pRootScroll = platform::ui::makeView<platform::ui::ScrollView>(Rect{0, 110, kPageWidth, h});
  m_pRootScroll->setContentSize({kPageWidth * 3, h});
  m_pRootScroll->setBackgroundColor(Color::clear());
  // Paging makes a swipe settle on a whole page, so scrollViewDidEndDecelerating can divide the
  // offset by kPageWidth.
  m_pRootScroll->setPagingEnabled(true);
  m_pRootScroll->setShowsHorizontalScrollIndicator(false);
  m_pRootScroll->setShowsVerticalScrollIndicator(false);
  // This controller is the strip's delegate, which is how scrollViewDidEndDecelerating below gets
  // called.
  m_pRootScroll->setDelegate(std::static_pointer_cast<platform::ui::ScrollViewDelegate>(
      std::static_pointer_cast<SettingHomePageViewController>(
          std::static_pointer_cast<platform::ui::ViewController>(shared_from_this()))));
  view()->addSubview(m_pRootScroll);

  m_pHomePagePublicViewController = std::make_shared<HomePagePublicViewController>();
  m_pHomePageByCarViewController = std::make_shared<HomePageByCarViewController>();
  m_pHomePageBusenessViewController = std::make_shared<HomePageBusenessViewController>();
  struct Page {
    std::shared_ptr<platform::ui::ViewController> page;
    double height;
  };
  // Each page has its own height chosen by screen or system; page i sits at x = 320·i.
  const Page pages[] = {
      {m_pHomePagePublicViewController, tall ? 321.0 : 291.0},
      {m_pHomePageByCarViewController, modernSystem() ? 321.0 : 281.0},
      {m_pHomePageBusenessViewController, tall ? 321.0 : 281.0},
  };
  for (size_t i = 0; i < 3; ++i) {
    // addChildViewController comes before the page view is inserted, and
    // didMoveToParentViewController after it.
    addChildViewController(pages[i].page);
    auto pageView = pages[i].page->view();
    pageView->setFrame(Rect{kPageWidth * double(i), 0, kPageWidth, pages[i].height});
    pageView->setBackgroundColor(Color::clear());
    m_pRootScroll->addSubview(pageView);
    pages[i].page->didMoveToParentViewController(this);
  }
  // Start on page 0 without animation.
  m_pRootScroll->setContentOffset({0, 0}, false);
}

std::shared_ptr<platform::ui::Button> SettingHomePageViewController::styleButton(int index) const {
  // Null for an index outside 0…2, such as one computed from an offset past the last page.
  return index >= 0 && index < 3 ? styleButtons_[static_cast<size_t>(index)] : nullptr;
}

void SettingHomePageViewController::navTypeBtnPress(platform::ui::Button& button) {
  slideNavTabBarBg(button);
  // The tag gives the index: tag 4001 gives style 1 and an offset of 320.
  currentTap_ = button.tag() - kFirstStyleTag;
  m_pRootScroll->setContentOffset({currentTap_ * kPageWidth, 0}, true);
  // Compared by address, so only the pressed button gets the chosen colour.
  for (auto& other : styleButtons_) other->setTitleColor(other.get() == &button ? kChosenTitle : Color::white());
}

void SettingHomePageViewController::slideNavTabBarBg(platform::ui::Button& button) {
  auto underline = m_pLineLab;
  double x = button.center().x;
  // Only the centre's x changes, over 0.2 s; the underline and x are captured by value, so the
  // block does not use this controller.
  platform::ui::View::animate(0.2, [underline, x] { underline->setCenter({x, underline->center().y}); });
}

void SettingHomePageViewController::scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) {
  // Truncating division: an offset of 640 gives style 2. Pressing the matching button in code then
  // moves the underline and the colours to follow the swipe.
  currentTap_ = static_cast<int>(scrollView.contentOffset().x / kPageWidth);
  if (auto button = styleButton(currentTap_)) navTypeBtnPress(*button);
}

void SettingHomePageViewController::setHomePageStyle() {
  // Keeps this controller alive until removeFromSuperview below has run.
  auto self = shared_from_this();  // leaving the guide may release the chooser
  // With no main delegate nothing is stored, but the view is still removed.
  if (auto delegate = ExamplesOfobjects::getMainDelegate()) delegate->bringSelectHomePageToFrontFromGuide(currentTap_);
  view()->removeFromSuperview();
}
