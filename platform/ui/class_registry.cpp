/*
 * Keeps a map from class name to factory so interface files can build views by name. The
 * constructor fills it with the toolkit's own classes and the list classes. add stores a factory
 * and create looks one up. The single shared instance is built on first use.
 */
#include "platform/ui/class_registry.h"

#include "platform/ui/activity_indicator.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/list_classes.h"
#include "platform/ui/page_control.h"
#include "platform/ui/progress_view.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/switch.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view.h"

namespace platform::ui {

ClassRegistry& ClassRegistry::shared() {
  // Built on the first call and never deleted, so the registry stays usable for the rest of the
  // program.
  static ClassRegistry* registry = new ClassRegistry();
  return *registry;
}

// The toolkit's own classes; registering here (not from static initialisers)
// keeps them from being dropped by the linker.
ClassRegistry::ClassRegistry() {
  add<View>("View");
  add<Control>("Control");
  add<Label>("Label");
  add<ImageView>("ImageView");
  add<Button>("Button");
  add<TextField>("TextField");
  add<TextView>("TextView");
  add<Switch>("Switch");
  add<SegmentedControl>("SegmentedControl");
  add<PageControl>("PageControl");
  add<ActivityIndicator>("ActivityIndicator");
  add<ProgressView>("ProgressView");
  add<SearchBar>("SearchBar");
  registerListClasses(*this);
}

// A later add under the same name replaces the earlier factory; addIfMissing is the way to keep
// the first one.
void ClassRegistry::add(const std::string& className, Factory factory) { factories_[className] = std::move(factory); }

std::shared_ptr<View> ClassRegistry::create(const std::string& className) const {
  auto it = factories_.find(className);
  // An unknown name gives null; otherwise the factory runs and its view is returned.
  return it == factories_.end() ? nullptr : it->second();
}

}  // namespace platform::ui
