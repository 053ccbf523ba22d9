/*
 * Builds the intro pager. reloadPageControlDataArray stores the images, or one null image, records
 * in isShow_ whether images were given, and then calls configScrollView. configScrollView rebuilds
 * a scroll view with one image view per entry. Each page but the last gets a hint label and a tap
 * that scrolls to the next page; the last gets the start button, whose tap runs tapAction to
 * perform pSel on pSender.
 */
#include "src/app/UICustomPageController.h"

#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/localization.h"
#include "platform/ui/label.h"
#include "platform/ui/nib.h"
#include "platform/ui/tap_gesture_recognizer.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Rect;

UICustomPageController::UICustomPageController() = default;

UICustomPageController::UICustomPageController(const Rect& frame) : View(frame) {}

void UICustomPageController::reloadPageControlDataArray(
    const std::optional<std::vector<std::shared_ptr<platform::render::Image>>>& images) {
  imageArray_.clear();
  // A present but empty vector leaves zero pages with isShow_ true.
  if (images) {
    isShow_ = true;
    imageArray_ = *images;
  } else {
    isShow_ = false;
    imageArray_.push_back(nullptr);  // one empty page
  }
  configScrollView();
}

void UICustomPageController::configScrollView() {
  // The old scroll view is removed before a new one is made, so reloads do not stack pages.
  if (myScrollView_) myScrollView_->removeFromSuperview();
  startButton_.reset();
  double w = frame().width(), h = frame().height();
  myScrollView_ = std::make_shared<platform::ui::ScrollView>();
  // The scroll view takes this view's frame, not its bounds, while the pages are laid out at w·i
  // from the scroll view's own origin.
  myScrollView_->setFrame(frame());
  myScrollView_->setBackgroundColor(platform::base::Color::white());
  myScrollView_->setPagingEnabled(true);
  myScrollView_->setShowsHorizontalScrollIndicator(false);
  myScrollView_->setShowsVerticalScrollIndicator(false);
  myScrollView_->setDelegate(std::static_pointer_cast<platform::ui::ScrollViewDelegate>(sharedAs<UICustomPageController>()));
  // One page or none: no scrolling.
  myScrollView_->setScrollEnabled(imageArray_.size() > 1);

  auto screen = platform::ui::Application::shared().screenBounds();
  for (size_t i = 0; i < imageArray_.size(); ++i) {
    auto page = std::make_shared<platform::ui::ImageView>(imageArray_[i]);
    page->setUserInteractionEnabled(true);
    page->setTag(kFirstImageTag + int(i));
    page->setFrame({w * double(i), 0, w, h});
    myScrollView_->addSubview(page);
    // Every page but the last gets the hint and moves on; the last falls through to the start
    // button.
    if (i + 1 != imageArray_.size()) {
      addNextPageHint(*page, i + 1);
      continue;
    }

    auto button = CustommButton::create(platform::ui::ButtonType::Custom);
    // Centred on the screen, with its top 85 points above the bottom: on a 320 by 568 screen that
    // is x 71, y 483.
    button->setFrame({(screen.width() - kButtonWidth) / 2, screen.height() - kButtonBottomOffset, kButtonWidth,
                      kButtonHeight});
    button->setTitle(platform::ui::localized("Start Loading"));
    button->setTitleColor(platform::base::Color::white());
    button->setFont(platform::render::Font::system(22));
    button->setBackgroundColor(platform::base::Color::rgba(57, 162, 81));
    LocalCfg::changeCtrl(button, 1, 0.22f, 0.64f, 0.32f, 1);
    std::weak_ptr<UICustomPageController> weak = sharedAs<UICustomPageController>();
    button->addAction(
        [weak](platform::ui::Control&, const platform::ui::Event*) {
          if (auto self = weak.lock()) self->tapAction();
        },
        platform::ui::ControlEvent::TouchUpInside);
    page->addSubview(button);
    // Only the last page's button is kept; with zero images startButton_ stays null from the reset
    // above.
    startButton_ = button;
  }
  myScrollView_->setContentSize({w * double(imageArray_.size()), h});
  addSubview(myScrollView_);
  // Show page 0 without animation.
  myScrollView_->scrollRectToVisible({0, 0, w, h}, false);
}

// A new user on a page without the button is told how to go on, and a tap
// there turns the page as a swipe would.
void UICustomPageController::addNextPageHint(platform::ui::View& page, size_t next) {
  auto screen = platform::ui::Application::shared().screenBounds();
  // The hint takes the start button's band: full width, 40 points tall, 85 points above the
  // screen's bottom.
  auto hint = makeLabel({0, screen.height() - kButtonBottomOffset, frame().width(), kButtonHeight},
                        platform::render::Font::system(15), *platform::base::Color::fromHex("#0E7C72"),
                        platform::ui::localized("Swipe or tap for the next page"),
                        platform::render::TextAlignment::Center);
  page.addSubview(hint);
  std::weak_ptr<UICustomPageController> weak = sharedAs<UICustomPageController>();
  auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
  // next is captured by value; the tap scrolls, animated, to x = width·next, where a swipe would
  // settle.
  tap->addTarget(weak, [weak, next](platform::ui::GestureRecognizer&) {
    auto self = weak.lock();
    if (!self || !self->myScrollView_) return;
    self->myScrollView_->setContentOffset({self->frame().width() * double(next), 0}, true);
  });
  page.addGestureRecognizer(tap);
}

void UICustomPageController::tapAction() {
  auto sender = pSender.lock();
  // Nothing happens once the sender is gone or when no action is named.
  if (!sender || pSel.empty()) return;
  // Only a sender that is a NibOwner can perform the action, which gets this pager as its
  // argument.
  if (auto* owner = dynamic_cast<platform::ui::NibOwner*>(sender.get())) owner->actions().perform(pSel, *this);
}
