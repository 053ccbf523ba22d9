#include "src/bus/BusCollectionItem.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/transform.h"
#include "src/Utility/Customm/Widgets/DetailTextView.h"
#include "src/bus/BusArrivalText.h"

using platform::base::Color;
using platform::base::Rect;
using platform::render::Font;

namespace bus {

namespace {

const Font kTitleFont = Font::system(15);
const Font kLineFont = Font::system(12);
constexpr const char* kLoading = "加载中";
constexpr const char* kNoFigure = "暂无数据";

std::shared_ptr<platform::ui::ImageView> partImage(int tag, const Rect& frame) {
  auto view = std::make_shared<platform::ui::ImageView>();
  view->setTag(tag);
  view->setFrame(frame);
  return view;
}

// Between a station's title and the divider at its item's edge.
constexpr double kDividerGap = 6;
// The middle of the item's first line: the icon's, the title's and a stop's direction mark's.
constexpr double kTitleMiddle = 19.5;

// The title on the item's 15-point line; the label is as tall as the font's
// line, its middle on the icon's, so that its letters stay clear of the live
// line below, and as wide as the room given to the text: the whole text where
// it has room, a little smaller where it nearly has, else shortened at a
// character with an ellipsis, so that no glyph is cut.
std::shared_ptr<platform::ui::Label> titleLabel(const std::string& title, double width) {
  auto label = std::make_shared<platform::ui::Label>();
  label->setTag(kTitleTag);
  label->setFont(kTitleFont);
  label->setTextColor(Color::white());
  label->setBackgroundColor(Color::clear());
  label->setAdjustsFontSizeToFitWidth(true);
  label->setMinimumScaleFactor(0.8);
  label->setText(title);
  const double line = std::max(15.0, platform::render::measureText("国", kTitleFont).height);
  label->setFrame({30, kTitleMiddle - line / 2, std::ceil(width), line});
  return label;
}

std::shared_ptr<DetailTextView> liveLine(int tag, double y, const std::string& text) {
  auto line = std::make_shared<DetailTextView>();
  line->setTag(tag);
  line->setFrame({0, y, 160, 30});
  line->setBackgroundColor(Color::clear());
  line->setFont(kLineFont);
  line->setNumberOfLines(0);
  line->setText(text, kLineFont, Color::white());
  return line;
}

std::string figure(const std::string& value) { return value == "-1" ? kNoFigure : value; }

}  // namespace

double stripTitleWidth(const std::string& title) {
  return platform::render::measureText(title, kTitleFont, 600, 1).width;
}

double fittedTitleWidth(const StripItemInput& input) {
  const bool bicycle = input.kind == StripItemInput::Kind::Bicycle && input.bicycle;
  const bool stop = input.kind == StripItemInput::Kind::BusStop && input.stop;
  if (!bicycle && !stop) return 0;
  const double own = stripTitleWidth(bicycle ? bicycleTitle(*input.bicycle) : busStopTitle(*input.stop));
  if (input.stripLength <= 0) return own;
  // The title starts after the icon at 30; a stop's direction mark (5 + 20)
  // follows it; then the divider, with its gap, at the item's edge.
  const double room = std::floor(input.stripLength - 30 - (stop ? 25 + 15 : 10 + kDividerGap));
  return std::max(0.0, std::min(own, room));
}

double bicycleItemWidth(double titleWidth) {
  // The divider stands 10 points in from the edge.
  return std::max(150.0, 30 + titleWidth + kDividerGap + 10);
}

double busStopItemWidth(double titleWidth) {
  const double markRight = 30 + titleWidth + 5 + 20;
  return markRight + 11 > 170 ? markRight + 15 : 170;
}

double stripItemWidth(const StripItemInput& input) {
  switch (input.kind) {
    case StripItemInput::Kind::Bicycle:
      if (!input.bicycle) break;
      return bicycleItemWidth(fittedTitleWidth(input));
    case StripItemInput::Kind::BusStop:
      if (!input.stop) break;
      return busStopItemWidth(fittedTitleWidth(input));
    case StripItemInput::Kind::None:
      break;
  }
  return kOtherItemWidth;
}

std::string bicycleTitle(const BicycleFavourite& favourite) { return favourite.name; }

std::string busStopTitle(const StopFavourite& favourite) { return favourite.stopName + "-" + favourite.lineName; }

std::pair<std::string, std::string> bicycleLines(const BicycleCounts* counts) {
  if (!counts) return {std::string("剩余车辆数  ") + kLoading, std::string("剩余车位数  ") + kLoading};
  return {"剩余车辆数  " + figure(counts->bikes), "剩余车位数  " + figure(counts->docks)};
}

// ---- the item ----

BusCollectionItem::BusCollectionItem(const StripItemInput& input)
    : TableViewCell(platform::ui::TableViewCellStyle::Default, kReuseIdentifier) {
  setBackgroundColor(Color::clear());
  setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  auto content = contentView();
  content->setBackgroundColor(Color::clear());
  // The strip runs a quarter turn anticlockwise; this turns the item back upright.
  content->setTransform(platform::ui::Transform::rotation(std::numbers::pi / 2));

  if (input.bicycle && input.kind == StripItemInput::Kind::Bicycle)
    addBicycle(*input.bicycle, input.counts, fittedTitleWidth(input));
  else if (input.stop && input.kind == StripItemInput::Kind::BusStop)
    addBusStop(*input.stop, input.arrivals, fittedTitleWidth(input));

  auto separator = partImage(kSeparatorTag, {width_ - 10, 16, 2, input.stripHeight - 30});
  separator->setImage(platform::render::imageNamed("buscollection_xuxian"));
  content->addSubview(separator);
  setFrame({0, 0, 0, width_});
}

std::shared_ptr<BusCollectionItem> BusCollectionItem::create(const StripItemInput& input) {
  auto item = std::make_shared<BusCollectionItem>(input);
  const bool bicycle = input.kind == StripItemInput::Kind::Bicycle;
  const bool stop = input.kind == StripItemInput::Kind::BusStop;
  if (!input.deleteMode || !((bicycle && input.bicycle) || (stop && input.stop))) return item;
  const double titleWidth = fittedTitleWidth(input);
  // A long station name would push the mark's cross past the item, under the next one,
  // where no tap reaches it: it stays within the item (the cross is 35 wide, 7.5 in).
  const double x = bicycle ? std::min(titleWidth + 20, item->width_ - 45) : titleWidth + 16;
  item->closeMark_ = DeleteBusItem::create({x, 1, 70, 48});
  item->closeMark_->setTag(input.row + kDeleteTagBase);
  item->closeMark_->setDelegate(input.delegate);
  item->contentView()->addSubview(item->closeMark_);
  return item;
}

void BusCollectionItem::addBicycle(const BicycleFavourite& favourite, const BicycleCounts* counts, double titleWidth) {
  auto content = contentView();
  const std::string title = bicycleTitle(favourite);
  content->addSubview(titleLabel(title, titleWidth));

  auto icon = partImage(kIconTag, {5, 10, 20, 20});
  icon->setImage(platform::render::imageNamed("bus_bikeCollection"));
  content->addSubview(icon);
  content->addSubview(partImage(kDirectionTag, {175, 10, 20, 20}));

  auto [first, second] = bicycleLines(counts);
  content->addSubview(liveLine(kFirstLineTag, 22, first));
  content->addSubview(liveLine(kSecondLineTag, 40, second));
  width_ = bicycleItemWidth(titleWidth);
}

void BusCollectionItem::addBusStop(const StopFavourite& favourite, const std::vector<Arrival>* arrivals,
                                   double titleWidth) {
  auto content = contentView();
  const std::string title = busStopTitle(favourite);
  content->addSubview(titleLabel(title, titleWidth));

  const std::string& flag = favourite.direction;
  const char* mark = flag == "1" ? "buscollection_down" : flag == "2" ? "buscollection_up" : nullptr;
  auto icon = partImage(kIconTag, {5, 10, 20, 20});
  auto direction = partImage(kDirectionTag, {30 + titleWidth + 5, kTitleMiddle - 10, 20, 20});
  if (mark) {
    icon->setImage(platform::render::imageNamed("bus_collectionN"));
    direction->setImage(platform::render::imageNamed(mark));
  }
  content->addSubview(icon);
  content->addSubview(direction);

  auto [first, second] = stripArrivalLines(arrivals ? *arrivals : std::vector<Arrival>{});
  content->addSubview(liveLine(kFirstLineTag, 22, first));
  content->addSubview(liveLine(kSecondLineTag, 40, second));
  width_ = busStopItemWidth(titleWidth);
}

}  // namespace bus
