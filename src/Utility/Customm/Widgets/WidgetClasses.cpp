/*
 * Registers the three custom widget classes with the toolkit's shared class registry by their own
 * names; addIfMissing leaves an existing entry in place, so repeated calls add nothing.
 */
#include "src/Utility/Customm/Widgets/WidgetClasses.h"

#include "platform/ui/class_registry.h"
#include "src/Utility/Customm/Widgets/TelescopicOptions.h"
#include "src/Utility/Customm/Widgets/TouchTableView.h"
#include "src/Utility/Customm/Widgets/WebPageView.h"

void registerWidgetClasses() {
  auto& views = platform::ui::ClassRegistry::shared();
  views.addIfMissing<TouchTableView>("TouchTableView");
  views.addIfMissing<TelescopicOptions>("TelescopicOptions");
  views.addIfMissing<WebPageView>("WebPageView");
}
