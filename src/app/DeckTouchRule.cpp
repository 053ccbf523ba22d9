/*
 * Decides which touched views may start the side-menu pan. The rules test the touched view's class
 * name and type and those of its superview, in order, and the first match decides; a touch on no
 * view is refused.
 */
#include "src/app/DeckTouchRule.h"

#include <algorithm>
#include <string>

#include "platform/ui/progress_hud.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/touch.h"
#include "src/app/HomeGridCell.h"

using platform::ui::View;

namespace {

// Containers whose contents keep their own drags.
constexpr const char* kKeepingHosts[] = {"TabBar", "NavigationBar", "MapView", "TapDetectingView",
                                         "LayoutContainerView", "TableViewCellScrollView"};

// A row of a list whose rows can be deleted by a swipe: the swipe is the row's.
bool isDeletableRow(const std::shared_ptr<View>& touched, const std::shared_ptr<View>& host) {
  // Only a cell whose direct superview is a table counts, and only when the table's data source
  // says that row can be edited.
  auto table = std::dynamic_pointer_cast<platform::ui::TableView>(host);
  auto cell = std::dynamic_pointer_cast<platform::ui::TableViewCell>(touched);
  if (!table || !cell) return false;
  auto source = table->dataSource();
  auto indexPath = table->indexPathForCell(*cell);
  return source && indexPath && source->canEditRowAtIndexPath(*table, *indexPath);
}

}  // namespace

bool DeckTouchRule::accepts(const std::shared_ptr<View>& touched) {
  if (!touched) return false;
  const auto host = touched->superview();
  const std::string name = touched->className();
  const std::string hostName = host ? host->className() : "";
  // Sliders and deletable rows are refused before any accepting rule, so no later rule can take
  // their touches.
  if (name == "Slider") return false;
  if (isDeletableRow(touched, host)) return false;
  if (name == "TableViewCellContentView") return true;
  if (name == "CollectionView") return true;
  // A home grid tile's contents accept here, ahead of the plain "View" host rule below.
  if (host && host->isKindOf<HomeGridCell>()) return true;
  // The class name must be exactly "View"; a host reporting another class name does not match.
  if (hostName == "View") return false;
  if (touched->isKindOf<platform::ui::ProgressHUD>()) return false;
  if (std::find(std::begin(kKeepingHosts), std::end(kKeepingHosts), hostName) != std::end(kKeepingHosts)) return false;
  // A view whose host sits directly in a scroll view is refused.
  if (auto outer = host ? host->superview() : nullptr; outer && outer->isKindOf<platform::ui::ScrollView>()) return false;
  return true;
}

bool DeckTouchRule::gestureRecognizerShouldReceiveTouch(platform::ui::GestureRecognizer&,
                                                        const platform::ui::Touch& touch) {
  // The recognizer is ignored; only the touched view decides.
  return accepts(touch.view());
}
