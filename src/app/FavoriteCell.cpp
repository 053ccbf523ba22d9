/*
 * Builds the rows of a favourites table with three tabs (bus stops, places and roads), each row
 * either folded or unfolded. The shared constructor lays down the icon, the state arrow and the
 * bottom separator for a given tab and fold. Each item constructor delegates to it and adds the
 * item's name; when unfolded, it also adds detail labels and buttons through addRowButton, which
 * records them in buttons_. The heights from heightFor must agree with the separator positions the
 * constructor uses.
 */
#include "src/app/FavoriteCell.h"

#include <fmt/core.h>

#include <algorithm>

#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Color;
using platform::base::Rect;
using platform::render::Font;
using platform::render::imageNamed;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::makeView;

namespace {

std::shared_ptr<Label> addLabel(const std::shared_ptr<platform::ui::View>& parent, const Rect& frame,
                                const std::string& text, int lines = 1) {
  auto label = makeView<Label>(frame);
  label->setFont(Font::system(15));
  label->setBackgroundColor(Color::clear());
  label->setNumberOfLines(lines);
  label->setText(text);
  parent->addSubview(label);
  return label;
}

}  // namespace

// Unfolded rows are 104 points for places and 120 for the other tabs, and their separators sit at
// 103 and 119, one point above the bottom.
double FavoriteCell::heightFor(Tab tab, bool unfolded) {
  if (!unfolded) return kFoldedHeight;
  return tab == Tab::Places ? 104 : 120;
}

// An unknown or empty code gives an empty state, so the unfolded road row shows no icon and empty
// text. C, D and E share one icon.
FavoriteCell::RoadState FavoriteCell::roadStateFor(const std::string& state) {
  if (state == "A") return {"fav_callout1", "Clear road, normal speed"};
  if (state == "B") return {"fav_callout2", "Congestion here. Please get around."};
  if (state == "C") return {"fav_callout3", "Long queue here. Drive slowly."};
  if (state == "D") return {"fav_callout3", "Road maintenance here."};
  if (state == "E") return {"fav_callout3", "Road accident here."};
  return {};
}

FavoriteCell::FavoriteCell(Tab tab, bool unfolded, double W)
    : TableViewCell(unfolded ? platform::ui::TableViewCellStyle::Default : platform::ui::TableViewCellStyle::Subtitle,
                    unfolded ? kUnfoldedIdentifier : kFoldedIdentifier),
      unfolded_(unfolded) {
  const Color background = unfolded ? kPageGrey : Color::clear();
  setBackgroundColor(background);
  contentView()->setBackgroundColor(background);
  setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  auto content = contentView();

  auto icon = makeView<ImageView>(Rect{11, 21, 17, 17});
  icon->setImage(imageNamed("fav_icon"));
  content->addSubview(icon);

  // The arrow only shows the state; a tap anywhere on the row folds or unfolds it.
  auto arrow = CustommButton::create();
  arrow->m_pMark = true;
  arrow->setFrame(Rect{W - 45, 19, 20, 20});
  arrow->setImage(imageNamed(unfolded ? "customm_iconNormal" : "customm_iconHigh"));
  arrow->setUserInteractionEnabled(false);
  content->addSubview(arrow);

  const double separatorY = !unfolded ? 58 : (tab == Tab::Places ? 103 : 119);
  auto separator = makeView<Label>(Rect{0, separatorY, W, 1});
  separator->setBackgroundColor(kSeparatorGrey);
  content->addSubview(separator);
}

FavoriteCell::FavoriteCell(const FavoriteStop& stop, bool unfolded, double W)
    : FavoriteCell(Tab::BusStops, unfolded, W) {
  addLabel(contentView(), Rect{30, 15, W - 120, 30}, stop.stopName);
  if (!unfolded) return;
  addLabel(contentView(), Rect{11, 40, W - 50, 45},
           fmt::format("{}: {} → {}", stop.lineName, stop.firstStop, stop.lastStop), 2);
  addRowButton("Clear", kBusClearTag, 80, 83, W);
}

FavoriteCell::FavoriteCell(const FavoritePlace& place, bool unfolded, double W)
    : FavoriteCell(Tab::Places, unfolded, W) {
  addLabel(contentView(), Rect{30, unfolded ? 13.0 : 12.0, W * 0.75, 35}, place.name, 2);
  if (!unfolded) return;
  addRowButton("Clear", kPlaceClearTag, 11, 62, W);
  // Offsets scale from a 320-point width. At W 320 the Details button starts at 165, 35 points
  // right of the end of the 119-wide Clear button; at W 375 it starts near 191.5.
  addRowButton("Details", kPlaceDetailsTag, 11 + W * 154 / 320, 62, W);
}

FavoriteCell::FavoriteCell(const FavoriteRoad& road, bool unfolded, double W) : FavoriteCell(Tab::Roads, unfolded, W) {
  auto content = contentView();
  addLabel(content, Rect{30, 15, unfolded ? W * 0.625 : W - 120, 30}, road.name);
  if (!unfolded) return;
  auto state = roadStateFor(road.state);
  auto stateIcon = makeView<ImageView>(Rect{22, 50, 15, 15});
  if (!state.icon.empty()) stateIcon->setImage(imageNamed(state.icon));
  content->addSubview(stateIcon);
  // Beside the icon, on the line through its middle; as tall as the font's
  // line, since a 15-point frame would cut the lower part of the glyphs.
  const double line = std::max(15.0, platform::render::measureText("国", Font::system(15)).height);
  // Example: a measured line of 18 gives y 48.5, so the text's middle at 57.5 matches the icon's
  // middle at 50 + 7.5.
  addLabel(content, Rect{42, 50 + (15 - line) / 2, W - 70, line},
           state.text.empty() ? "" : platform::ui::localized(state.text));
  addRowButton("Clear", kRoadClearTag, 80, 80, W);
}

std::shared_ptr<CustommButton> FavoriteCell::addRowButton(const std::string& titleKey, int tag, double x, double y,
                                                          double W) {
  auto button = CustommButton::create();
  button->setTag(tag);
  // The width scales with the row: 119 at W 320, about 139.5 at W 375.
  button->setFrame(Rect{x, y, W * 119 / 320, 29});
  button->setBackgroundColor(Color::rgba(243, 243, 243));
  button->setTitle(platform::ui::localized(titleKey));
  button->setTitleColor(Color::black());
  button->setFont(Font::system(14));
  LocalCfg::changeCtrl(button, 3, 208 / 255.f, 209 / 255.f, 211 / 255.f, 1);
  contentView()->addSubview(button);
  // Unfolded rows add one or two buttons and folded rows add none, so buttons_ stays empty for
  // folded cells.
  buttons_.push_back(button);
  return button;
}
