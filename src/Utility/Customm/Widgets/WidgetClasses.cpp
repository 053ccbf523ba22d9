#include "src/Utility/Customm/Widgets/WidgetClasses.h"

#include "platform/ui/class_registry.h"
#include "src/Utility/Customm/Widgets/TelescopicOptions.h"
#include "src/Utility/Customm/Widgets/TouchTableView.h"
#include "src/Utility/Customm/Widgets/WebPageView.h"

void registerWidgetClasses() {
  auto& registry = platform::ui::ClassRegistry::shared();
  if (!registry.contains("TouchTableView")) registry.add<TouchTableView>("TouchTableView");
  if (!registry.contains("TelescopicOptions")) registry.add<TelescopicOptions>("TelescopicOptions");
  if (!registry.contains("WebPageView")) registry.add<WebPageView>("WebPageView");
}
