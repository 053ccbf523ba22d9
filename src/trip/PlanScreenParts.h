#pragma once
// What the plan details and the driving details do alike: the "Plan in
// Details" bar with its "Map" item, the show-in-map screen for one plan, and
// the favourite-road picker over the window. The other screens are made by
// class name; one that is not built opens nothing. Main thread only.
#include <functional>
#include <memory>

#include "platform/base/record.h"
#include "platform/map/projection.h"

class BasicViewController;
namespace platform::ui {
class ViewController;
}

namespace planparts {

// The title "Plan in Details", the back item and a "Map" item sending action.
void initPlanNav(BasicViewController& screen, std::function<void()> action);

// Pushes "Show in Map" for the request ({method, MapPlanResult, selectoption})
// between the two ends; false when it is not built.
bool openShowInMap(platform::ui::ViewController& from, const platform::base::Record& request,
                   platform::map::Coordinate start, platform::map::Coordinate end);

// Hands the points and the road-picking mode to the picker (made once into
// kept) and lays its view over the window; false when it is not built.
bool showRoadPicker(std::shared_ptr<platform::ui::ViewController>& kept, const platform::base::Record& points,
                    int mode);

}  // namespace planparts
