#pragma once
// One favourite in "My Favourites", folded or unfolded. Every row is built
// anew. Folded: the favourite icon, the name and a down arrow. Unfolded: a
// bus stop adds its line ("line: first stop → last stop"), a road section
// its traffic state, a place the "Details" button; each unfolded row has
// "Clear", which deletes the favourite.
//
// The row's buttons are found by tag: kBusClearTag, kPlaceClearTag,
// kPlaceDetailsTag, kRoadClearTag; the owner adds its action to them.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/table_view_cell.h"
#include "src/app/FavoriteValues.h"

class CustommButton;

class FavoriteCell : public platform::ui::TableViewCell {
 public:
  enum class Tab { BusStops = 0, Places = 1, Roads = 2 };

  static constexpr const char* kFoldedIdentifier = "DailyItinerar";
  static constexpr const char* kUnfoldedIdentifier = "second";
  static constexpr int kBusClearTag = 100;
  static constexpr int kPlaceClearTag = 200;
  static constexpr int kPlaceDetailsTag = 201;
  static constexpr int kRoadClearTag = 300;
  static constexpr double kFoldedHeight = 59;

  // The row height of a favourite on a tab.
  static double heightFor(Tab tab, bool unfolded);
  // A road section's state ("A" to "E"): the icon's image name and the text's
  // localisation key; both empty for any other state.
  struct RoadState {
    std::string icon;
    std::string text;
  };
  static RoadState roadStateFor(const std::string& state);

  FavoriteCell(const FavoriteStop& stop, bool unfolded, double screenWidth);
  FavoriteCell(const FavoritePlace& place, bool unfolded, double screenWidth);
  FavoriteCell(const FavoriteRoad& road, bool unfolded, double screenWidth);
  std::string className() const override { return "FavoriteCell"; }

  bool isUnfolded() const { return unfolded_; }
  // The "Clear" and "Details" buttons of an unfolded row.
  const std::vector<std::shared_ptr<CustommButton>>& rowButtons() const { return buttons_; }

 private:
  // What every row has: the icon, the arrow and the separator.
  FavoriteCell(Tab tab, bool unfolded, double screenWidth);
  std::shared_ptr<CustommButton> addRowButton(const std::string& titleKey, int tag, double x, double y,
                                              double screenWidth);

  bool unfolded_;
  std::vector<std::shared_ptr<CustommButton>> buttons_;
};
