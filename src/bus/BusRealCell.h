#pragma once
// The two rows of the real-time stop list. BusRealCell is a stop as the
// list shows it (70 points): its number, its name on a coloured bar, and the
// vehicle mark at the right. BusRealSecondCell is the one tapped stop (105
// points, 125 with an advert): the name framed, the next two arrivals and the
// favourite button. Both build their subviews once, on a 320-point design
// that stretches sideways with the screen; the screen fills texts, pictures,
// tags and actions. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/table_view_cell.h"

namespace platform::ui {
class Label;
class ImageView;
class View;
}  // namespace platform::ui

class CustommButton;

// What both rows hold, built in drawing order: the stop's number, the bar
// with its name and state, the arrow between the two, the vehicle mark at the
// right and the count beside it.
class BusStopCell : public platform::ui::TableViewCell {
 public:
  std::shared_ptr<CustommButton> figureBtn;
  std::shared_ptr<platform::ui::Label> stationLab;
  std::shared_ptr<platform::ui::Label> busCountLab;
  std::shared_ptr<platform::ui::View> titleView;
  std::shared_ptr<platform::ui::Label> busStateLab;
  std::shared_ptr<platform::ui::ImageView> rightImgView;

 protected:
  // What the two rows draw differently in those parts.
  struct Look {
    platform::base::Color nameColor;
    double arrowX;
    std::string arrowImage;
    std::string markImage;
  };
  BusStopCell(std::string reuseIdentifier, const Look& look);
};

class BusRealCell : public BusStopCell {
 public:
  static constexpr const char* kReuseIdentifier = "cellID";
  static constexpr double kHeight = 70;
  explicit BusRealCell(std::string reuseIdentifier = kReuseIdentifier);
  std::string className() const override { return "BusRealCell"; }
};

class BusRealSecondCell : public BusStopCell {
 public:
  static constexpr const char* kReuseIdentifier = "secondCell";
  static constexpr double kHeight = 105;
  static constexpr double kHeightWithAdvert = 125;
  explicit BusRealSecondCell(std::string reuseIdentifier = kReuseIdentifier);
  std::string className() const override { return "BusRealSecondCell"; }

  std::shared_ptr<platform::ui::Label> nextTimeLab;
  std::shared_ptr<platform::ui::Label> nextnextTimeLab;
  std::shared_ptr<CustommButton> favbtn;
  std::shared_ptr<platform::ui::Label> favLab;
};

namespace bus {

// The width a stop name may take before it scrolls.
constexpr double kMarqueeWidth = 135;
constexpr double kMarqueeDuration = 3.0;

// A stop name wider than the bar scrolls left, over and over, from where it
// stands by its width less 127 points, every 3.0 seconds; a narrower one stands still.
void labStartAnimationIfNeeded(platform::ui::Label& label);

}  // namespace bus
