#include "src/bus/BusNote.h"

#include <string>

#include "platform/base/run_loop.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace bus {

namespace {

void place(platform::ui::ViewController& screen, const std::string& text, const platform::base::Rect& area) {
  auto nav = screen.navigationController();
  auto view = screen.view();
  auto host = nav ? nav->view() : view;
  if (!host) return;
  auto note = platform::ui::ProgressHUD::showText(host, text);
  // A view in no window (a screen not shown) is taken to end where its host does.
  const auto hostBounds = host->bounds();
  const double centre = view->window() && view->window() == host->window()
                            ? view->convert(area.center(), host.get()).y
                            : hostBounds.maxY() - (view->bounds().maxY() - area.midY());
  // The note's box stands at the middle of its host, moved down or up by the offset.
  note->setYOffset(centre - hostBounds.midY());
}

}  // namespace

void showNoteOver(platform::ui::ViewController& screen, const AlertText& text, const platform::base::Rect& area) {
  if (text.text.empty()) return;
  const std::string shown = text.isKey ? platform::ui::localized(text.text) : text.text;
  if (screen.view()->window()) {
    place(screen, shown, area);
    return;
  }
  // Asked for as the screen is about to appear: the note waits a turn, for
  // the screen's view and its host to take their places.
  platform::base::postMain([weak = screen.weakAs<platform::ui::ViewController>(), shown, area] {
    if (auto later = weak.lock()) place(*later, shown, area);
  });
}

}  // namespace bus
