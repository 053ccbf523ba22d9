#include "src/Utility/Customm/Widgets/WidgetClasses.h"

#include "platform/ui/class_registry.h"
#include "src/Utility/Customm/Widgets/TelescopicOptions.h"

void registerWidgetClasses() {
  auto& registry = platform::ui::ClassRegistry::shared();
  if (!registry.contains("TelescopicOptions")) registry.add<TelescopicOptions>("TelescopicOptions");
}
