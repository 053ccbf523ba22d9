/*
 * Creates the dimming view and the panel view, sets their frames and colours, and adds them to
 * sheet in that order, so the panel draws above the dimming.
 */
#include "src/Utility/Customm/Widgets/BottomSheet.h"

#include "platform/base/color.h"

SheetLayers addSheetLayers(platform::ui::View& sheet, const platform::base::Rect& dimmingFrame,
                           const platform::base::Rect& panelFrame) {
  using platform::base::Color;
  SheetLayers layers{std::make_shared<platform::ui::View>(), std::make_shared<platform::ui::View>()};
  layers.dimming->setFrame(dimmingFrame);
  layers.dimming->setBackgroundColor(Color::black().withAlpha(0.3));
  sheet.addSubview(layers.dimming);
  layers.panel->setFrame(panelFrame);
  layers.panel->setBackgroundColor(Color::white());
  sheet.addSubview(layers.panel);
  return layers;
}
