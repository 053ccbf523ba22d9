#pragma once
// The two layers every bottom sheet (the picker sheets) starts with: the
// screen dimmed with black at alpha 0.3, and the white panel its controls sit on.
#include <memory>

#include "platform/base/geometry.h"
#include "platform/ui/view.h"

struct SheetLayers {
  std::shared_ptr<platform::ui::View> dimming;
  std::shared_ptr<platform::ui::View> panel;
};

// Adds both layers to sheet, dimming first, and answers them.
SheetLayers addSheetLayers(platform::ui::View& sheet, const platform::base::Rect& dimmingFrame,
                           const platform::base::Rect& panelFrame);
