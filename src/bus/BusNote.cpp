#include "src/bus/BusNote.h"

#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/view_controller.h"

namespace bus {

void showNoteOver(platform::ui::ViewController& screen, const AlertText& text, const platform::base::Rect& area) {
  if (text.text.empty()) return;
  auto nav = screen.navigationController();
  auto host = nav ? nav->view() : screen.view();
  if (!host) return;
  auto note = platform::ui::ProgressHUD::showText(host, text.isKey ? platform::ui::localized(text.text) : text.text);
  // The note's box stands at the middle of its host, moved by the offset.
  const auto centre = screen.view()->convert(area.center(), host.get());
  note->setXOffset(centre.x - host->bounds().midX());
  note->setYOffset(centre.y - host->bounds().midY());
}

}  // namespace bus
