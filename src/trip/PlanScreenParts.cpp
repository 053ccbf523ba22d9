/*
 * Shared helpers for the plan screens: the details navigation bar, opening the show-in-map screen
 * for one plan, laying the favourite-road picker over the key window, and a transit plan's title
 * and later-buses note. Screens are created through ScreenRegistry by class name and then cast to
 * the role they must play. When the registry gives nothing, or a screen not of that role, the call
 * returns false and nothing is pushed or shown.
 */
#include "src/trip/PlanScreenParts.h"

#include "platform/ui/application.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/window.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/roles/CollectionRoadTarget.h"
#include "src/roles/ShowInMapRole.h"

namespace planparts {

void initPlanNav(BasicViewController& screen, std::function<void()> action) {
  screen.initNav(platform::ui::localized("Plan in Details"));
  screen.navigationItem().setRightBarButtonItem(
      CustomView::rightBarButton(screen.weak_from_this(), platform::ui::localized("Map"),
                                 platform::base::Color::white(), nullptr, std::move(action)));
}

bool openShowInMap(platform::ui::ViewController& from, const platform::base::Record& request,
                   platform::map::Coordinate start, platform::map::Coordinate end) {
  auto screen = ScreenRegistry::shared().create("BusinMap");
  auto map = std::dynamic_pointer_cast<ShowInMapRole>(screen);
  if (!map) return false;
  map->setPlanEnds(start.latitude, start.longitude, end.latitude, end.longitude);
  map->setM_pMapSearchMsgDic(request);
  if (auto nav = from.navigationController()) nav->pushViewController(screen, true);
  return true;
}

bool showRoadPicker(std::shared_ptr<platform::ui::ViewController>& kept, const platform::base::Record& points,
                    int mode) {
  // The picker is made only on the first call and kept in the caller's pointer, so each later call
  // hands new points to that same screen.
  if (!kept) kept = ScreenRegistry::shared().create(CollectionRoadTarget::kClassName);
  auto picker = std::dynamic_pointer_cast<CollectionRoadTarget>(kept);
  if (!picker) return false;
  auto overlay = kept->view();
  picker->getRoadLonLat(points, mode);
  // The view is laid over the full screen bounds only when a key window exists, but true is
  // returned either way once the picker was handed the points.
  if (auto window = platform::ui::Application::shared().keyWindow()) {
    overlay->setFrame(platform::ui::Application::shared().screenBounds());
    window->addSubview(overlay);
  }
  return true;
}

std::string transitTitle(const std::string& lines) { return lines.empty() ? platform::ui::localized("Walk") : lines; }

std::string laterBusesNote(const std::string& time) {
  return platform::ui::localized("No buses now, first at %@", {time});
}

platform::base::Color laterBusesColor() { return platform::base::Color::rgba(218, 81, 85); }

}  // namespace planparts
