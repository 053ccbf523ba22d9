#include "platform/ui/class_registry.h"

#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace platform::ui {

ClassRegistry& ClassRegistry::shared() {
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
}

void ClassRegistry::add(const std::string& className, Factory factory) { factories_[className] = std::move(factory); }

std::shared_ptr<View> ClassRegistry::create(const std::string& className) const {
  auto it = factories_.find(className);
  return it == factories_.end() ? nullptr : it->second();
}

}  // namespace platform::ui
