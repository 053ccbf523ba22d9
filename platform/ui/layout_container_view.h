#pragma once
// The root view of the container screens (navigation and tab controllers);
// touch rules recognise it by its class name.
#include "platform/ui/view.h"

namespace platform::ui {

class LayoutContainerView : public View {
 public:
  std::string className() const override { return "LayoutContainerView"; }
};

}  // namespace platform::ui
