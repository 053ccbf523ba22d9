#include "src/Utility/Customm/Widgets/SharedWidgetClasses.h"

#include "platform/ui/class_registry.h"
#include "src/Utility/Customm/Widgets/CustomTextField.h"
#include "src/Utility/Customm/Widgets/CustommButton.h"
#include "src/Utility/Customm/Widgets/DetailButton.h"
#include "src/Utility/Customm/Widgets/DetailTextView.h"
#include "src/Utility/Customm/Widgets/MYTextField.h"
#include "src/Utility/Customm/Widgets/UICustomProgressView.h"
#include "src/Utility/Customm/Widgets/VerticallyAlignedLabel.h"
#include "src/Utility/Customm/Widgets/myUILabel.h"

namespace {

template <class T>
void add(const char* name) {
  auto& registry = platform::ui::ClassRegistry::shared();
  if (!registry.contains(name)) registry.add<T>(name);
}

}  // namespace

void registerSharedWidgetClasses() {
  add<CustommButton>("CustommButton");
  add<DetailButton>("DetailButton");
  add<DetailTextView>("DetailTextView");
  add<VerticallyAlignedLabel>("VerticallyAlignedLabel");
  add<myUILabel>("myUILabel");
  add<MYTextField>("MYTextField");
  add<CustomTextField>("CustomTextField");
  add<UICustomProgressView>("UICustomProgressView");
}
