#pragma once
// What the plan screens do alike: the "Plan in Details" bar with its "Map"
// item, the show-in-map screen for one plan, the favourite-road picker over
// the window, and a transit plan's title. The other screens are made by
// class name; one that is not built opens nothing. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/color.h"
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

// The title a transit plan shows: its lines, or, for a plan that rides no
// bus (one walk all the way), "Walk".
std::string transitTitle(const std::string& lines);

// What a plan that rides a bus says when its buses run only from a later
// time ("HH:MM"): no bus now, the first at that time.
std::string laterBusesNote(const std::string& time);
// The red of that note, the plan screens' red for getting off.
platform::base::Color laterBusesColor();

}  // namespace planparts
