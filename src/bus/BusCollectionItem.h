#pragma once
// One item of the home favourites strip: a favourite bicycle station (its
// bikes and free docks) or a favourite bus stop (its next two arrivals), with
// a title, an icon, a direction mark, two lines of live data, a separator at
// its right edge and, in delete mode, the close mark. The strip's table is
// turned a quarter anticlockwise; the item's content is turned back, so it
// reads upright, and its width is the row height the table gives it.
// Main thread only.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/table_view_cell.h"
#include "src/bus/BusValues.h"
#include "src/bus/DeleteBusItem.h"

namespace bus {

// A station's live figures as the strip keeps them: "-1" when unknown.
struct BicycleCounts {
  std::string bikes = "-1";
  std::string docks = "-1";
};

// What one item shows.
struct StripItemInput {
  enum class Kind { Bicycle, BusStop, None };
  Kind kind = Kind::None;
  // The favourite of its kind (both null for Kind::None).
  const BicycleFavourite* bicycle = nullptr;
  const StopFavourite* stop = nullptr;
  // Its live data as the strip stored it; null before any reply.
  const BicycleCounts* counts = nullptr;
  const std::vector<Arrival>* arrivals = nullptr;
  int row = 0;
  bool deleteMode = false;
  // The close mark's delegate in delete mode.
  std::weak_ptr<DeleteBusItemsDelegate> delegate;
  // The strip view's height, which the separator follows.
  double stripHeight = 80;
  // The length of the strip's list: a title that would run past it is
  // shortened, with an ellipsis, to end within it. 0: no bound.
  double stripLength = 0;
};

// A close mark's tag is its row plus this.
inline constexpr int kDeleteTagBase = 9999;

// Tags of the item's parts.
inline constexpr int kTitleTag = 1111;
inline constexpr int kFirstLineTag = 2222;
inline constexpr int kSecondLineTag = 3333;
inline constexpr int kDirectionTag = 4444;
inline constexpr int kSeparatorTag = 5555;
inline constexpr int kIconTag = 6666;

// The title's width on one line in the title's font.
double stripTitleWidth(const std::string& title);
// The width an input's title is given: its own, or what the list's length
// leaves it (after the icon, and before a stop's direction mark and the
// item's divider) when that is less. A title given less shrinks a little
// (to 80%) before it is shortened.
double fittedTitleWidth(const StripItemInput& input);
// An item's width from its title's width: 150 (a station) or 170 (a stop),
// widened when the title, or the stop's direction mark after it, comes too
// close to the divider at the item's edge (a station's title keeps 6 points
// clear of it).
double bicycleItemWidth(double titleWidth);
double busStopItemWidth(double titleWidth);
inline constexpr double kOtherItemWidth = 180;

// The width of the item an input makes (the row height the strip's table uses).
double stripItemWidth(const StripItemInput& input);

std::string bicycleTitle(const BicycleFavourite& favourite);
std::string busStopTitle(const StopFavourite& favourite);
// A station's two lines from its stored counts (null before any reply).
std::pair<std::string, std::string> bicycleLines(const BicycleCounts* counts);

class BusCollectionItem : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "MyOrders";
  explicit BusCollectionItem(const StripItemInput& input);
  // The item with its close mark hung on it in delete mode.
  static std::shared_ptr<BusCollectionItem> create(const StripItemInput& input);
  std::string className() const override { return "BusCollectionItem"; }

  double itemWidth() const { return width_; }
  std::shared_ptr<DeleteBusItem> closeMark() const { return closeMark_; }

 private:
  void addBicycle(const BicycleFavourite& favourite, const BicycleCounts* counts, double titleWidth);
  void addBusStop(const StopFavourite& favourite, const std::vector<Arrival>* arrivals, double titleWidth);
  double width_ = kOtherItemWidth;
  std::shared_ptr<DeleteBusItem> closeMark_;
};

}  // namespace bus
