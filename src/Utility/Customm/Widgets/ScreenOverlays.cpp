/*
 * Wraps the progress HUD as a waiting ring owned per screen, and shows one-second text toasts over
 * a screen's host view.
 */
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"

#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/view_controller.h"

using platform::ui::localized;

WaitOverlay::WaitOverlay() = default;

WaitOverlay::~WaitOverlay() {
  if (hud_) hud_->removeFromSuperview();
}

void WaitOverlay::show(const std::shared_ptr<platform::ui::View>& over) {
  if (!over) return;
  // A HUD is reused while it stays on the same view; a new host gets a fresh one, and the old one
  // is removed.
  if (!hud_ || hud_->superview() != over) {
    if (hud_) hud_->removeFromSuperview();
    hud_ = platform::ui::ProgressHUD::create(over);
    hud_->setMode(platform::ui::ProgressHUDMode::Indeterminate);
    hud_->setLabelText(localized("Please wait..."));
  }
  over->bringSubviewToFront(hud_.get());
  hud_->show(true);
}

void WaitOverlay::hide() {
  if (hud_) hud_->hide(true);
}

bool WaitOverlay::isShowing() const { return hud_ && hud_->isShowing(); }

void showTextOnly(platform::ui::ViewController& screen, const AlertText& text) {
  // Empty text shows nothing; keys are localized, and plain text is shown as given.
  if (text.text.empty()) return;
  auto nav = screen.navigationController();
  auto host = nav ? nav->view() : screen.view();
  if (host) platform::ui::ProgressHUD::showText(host, text.isKey ? localized(text.text) : text.text, 1.0);
}
