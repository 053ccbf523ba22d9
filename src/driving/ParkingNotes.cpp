/*
 * Shows the parking map's legend as a fixed table of four rows, each an image and a localized text
 * taken from `kRows`. The controller is built from an interface file and binds its table outlet in
 * the constructor. `viewDidLoad` then makes itself the table's data source and delegate and adds a
 * back item that pops the screen.
 */
#include "src/driving/ParkingNotes.h"

#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/table_view_cell.h"
#include "src/Utility/Customm/Widgets/CustomView.h"

namespace {

// The colours follow the pins' thresholds: red up to 19 free spaces, yellow 20–39, green 40 and more.
struct Row {
  // Name of the pin image shown in the row.
  const char* image;
  const char* text;
};
// The rows appear in this order: green, yellow, red, then the plain pin for unknown counts.
constexpr Row kRows[] = {
    {"parkingpingreen", "More than 40 parking spaces"},
    {"parkingpinyellow", "20 - 40 parking spaces"},
    {"parkingpinred", "Less than 20 parking spaces"},
    {"parkingpin", "No information about available parking spaces"},
};

}  // namespace

ParkingNotes::ParkingNotes(std::string interfaceFile)
    : platform::ui::ViewController(interfaceFile.empty() ? std::string(kClassName) : std::move(interfaceFile)) {
  // `resultTable` can still be null after binding; `viewDidLoad` checks it before wiring the
  // table.
  outlets().bind("resultTable", resultTable);
  // Below the navigation bar, as the screens on the screen base are: the first row is not under it.
  setEdgesForExtendedLayout(platform::ui::RectEdge::None);
}

void ParkingNotes::viewDidLoad() {
  platform::ui::ViewController::viewDidLoad();
  setTitle(platform::ui::localized("Parking Map's Notes"));
  std::weak_ptr<ParkingNotes> weak = sharedAs<ParkingNotes>();
  navigationItem().setLeftBarButtonItem(CustomView::backBarButtonWithTarget(weak, [weak] {
    if (auto self = weak.lock()) self->backHome();
  }));
  view()->setBackgroundColor(platform::base::Color::white());
  if (resultTable) {
    // The casts pick the interface base out of the multiply-inherited controller.
    resultTable->setDataSource(std::static_pointer_cast<platform::ui::TableViewDataSource>(sharedAs<ParkingNotes>()));
    resultTable->setDelegate(std::static_pointer_cast<platform::ui::TableViewDelegate>(sharedAs<ParkingNotes>()));
  }
}

void ParkingNotes::backHome() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

int ParkingNotes::numberOfRowsInSection(platform::ui::TableView&, int) { return static_cast<int>(std::size(kRows)); }

double ParkingNotes::heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) {
  return kRowHeight;
}

std::shared_ptr<platform::ui::TableViewCell> ParkingNotes::cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 const platform::ui::IndexPath& path) {
  // Reuses a queued cell when the table has one and makes one only otherwise.
  auto cell = table.dequeueReusableCellWithIdentifier("Cell");
  if (!cell) cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Subtitle, "Cell");
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  // The modulo keeps any row index inside the four rows, e.g. row 5 shows `kRows[1]`.
  const auto& row = kRows[static_cast<std::size_t>(path.row) % std::size(kRows)];
  // Zero lines lets a long text wrap inside the 60-point row.
  cell->textLabel()->setNumberOfLines(0);
  cell->textLabel()->setFont(platform::render::Font::system(17));
  cell->imageView()->setImage(platform::render::imageNamed(row.image));
  cell->textLabel()->setText(platform::ui::localized(row.text));
  return cell;
}
