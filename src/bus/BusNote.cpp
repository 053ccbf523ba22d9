#include "src/bus/BusNote.h"

#include <memory>

#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/view_controller.h"

namespace bus {

namespace {

// A note whose box stays aboveFoot points above its host's foot while the
// host takes its size: a note shown as the screen is about to appear comes
// before the screen's views have their places.
class FootNote : public platform::ui::ProgressHUD {
 public:
  explicit FootNote(double aboveFoot) : aboveFoot_(aboveFoot) {}

  void layoutSubviews() override {
    // The box stands at the middle of the overlay, moved down by the offset.
    const double offset = bounds().height() / 2 - aboveFoot_;
    if (offset != yOffset()) setYOffset(offset);
    ProgressHUD::layoutSubviews();
  }

 private:
  double aboveFoot_;
};

}  // namespace

void showNoteAtFoot(platform::ui::ViewController& screen, const AlertText& text, double aboveFoot) {
  if (text.text.empty()) return;
  auto nav = screen.navigationController();
  auto host = nav ? nav->view() : screen.view();
  if (!host) return;
  // A newer note takes the place of one still showing there.
  for (const auto& shown : platform::ui::ProgressHUD::visibleHUDs(*host))
    if (std::dynamic_pointer_cast<FootNote>(shown)) shown->hide(false);
  // As the toolkit's short message, at the foot.
  auto note = std::make_shared<FootNote>(aboveFoot);
  note->setFrame(host->bounds());
  host->addSubview(note);
  note->setMode(platform::ui::ProgressHUDMode::Text);
  note->setLabelText(text.isKey ? platform::ui::localized(text.text) : text.text);
  note->setMargin(10);
  note->setRemoveFromSuperViewOnHide(true);
  note->show(true);
  note->hide(true, 1.0);
}

}  // namespace bus
