/*
 * Registers eight widget classes with the shared class registry, each under its own class name, so
 * that interface files can create them by that name.
 */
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

void registerSharedWidgetClasses() {
  auto& views = platform::ui::ClassRegistry::shared();
  // Each string is the name that interface files look the class up by, so it must stay spelled as
  // it is in those files.
  views.addIfMissing<CustommButton>("CustommButton");
  views.addIfMissing<DetailButton>("DetailButton");
  views.addIfMissing<DetailTextView>("DetailTextView");
  views.addIfMissing<VerticallyAlignedLabel>("VerticallyAlignedLabel");
  views.addIfMissing<myUILabel>("myUILabel");
  views.addIfMissing<MYTextField>("MYTextField");
  views.addIfMissing<CustomTextField>("CustomTextField");
  views.addIfMissing<UICustomProgressView>("UICustomProgressView");
}
