#include "src/bus/BusNote.h"

#include <functional>
#include <memory>

#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/view_controller.h"

namespace bus {

namespace {

// A note whose box keeps its place on its host while the host and the
// screen's views take their sizes: a note shown as the screen is about to
// appear comes before the screen's views have their places.
class PlacedNote : public platform::ui::ProgressHUD {
 public:
  // Where the middle of the box stands, in the host's points from its top.
  using Place = std::function<double(const platform::ui::View& host)>;
  explicit PlacedNote(Place place) : place_(std::move(place)) {}

  void layoutSubviews() override {
    // The box stands at the middle of the overlay, moved by the offset.
    const double offset = place_(*this) - bounds().height() / 2;
    if (offset != yOffset()) setYOffset(offset);
    ProgressHUD::layoutSubviews();
  }

 private:
  Place place_;
};

void showNote(platform::ui::ViewController& screen, const AlertText& text, PlacedNote::Place place) {
  if (text.text.empty()) return;
  auto nav = screen.navigationController();
  auto host = nav ? nav->view() : screen.view();
  if (!host) return;
  // A newer note takes the place of one still showing there.
  for (const auto& shown : platform::ui::ProgressHUD::visibleHUDs(*host))
    if (std::dynamic_pointer_cast<PlacedNote>(shown)) shown->hide(false);
  // As the toolkit's short message, in its place.
  auto note = std::make_shared<PlacedNote>(std::move(place));
  note->setFrame(host->bounds());
  host->addSubview(note);
  note->setMode(platform::ui::ProgressHUDMode::Text);
  note->setLabelText(text.isKey ? platform::ui::localized(text.text) : text.text);
  note->setMargin(10);
  note->setRemoveFromSuperViewOnHide(true);
  note->show(true);
  note->hide(true, 1.0);
}

}  // namespace

void showNoteAtFoot(platform::ui::ViewController& screen, const AlertText& text, double aboveFoot) {
  showNote(screen, text, [aboveFoot](const platform::ui::View& note) { return note.bounds().height() - aboveFoot; });
}

void showNoteOver(platform::ui::ViewController& screen, const AlertText& text,
                  const std::shared_ptr<platform::ui::View>& over) {
  std::weak_ptr<platform::ui::View> weak = over;
  showNote(screen, text, [weak](const platform::ui::View& note) {
    // A view gone meanwhile leaves the note at the middle.
    auto view = weak.lock();
    if (!view) return note.bounds().height() / 2;
    return view->convert(view->bounds(), &note).midY();
  });
}

}  // namespace bus
