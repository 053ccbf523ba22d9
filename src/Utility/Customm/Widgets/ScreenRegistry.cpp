/*
 * Maps class names to factories in one shared registry; lookups by name create screens, and names
 * lists the ones with a factory.
 */
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"

#include "platform/base/log.h"
#include "platform/ui/view_controller.h"

ScreenRegistry& ScreenRegistry::shared() {
  static ScreenRegistry registry;
  return registry;
}

void ScreenRegistry::add(const std::string& className, Factory factory) { factories_[className] = std::move(factory); }

void ScreenRegistry::remove(const std::string& className) { factories_.erase(className); }

bool ScreenRegistry::contains(const std::string& className) const { return factories_.count(className) != 0; }

std::vector<std::string> ScreenRegistry::names() const {
  std::vector<std::string> all;
  // A name registered with an empty factory is left out.
  for (const auto& [name, factory] : factories_)
    if (factory) all.push_back(name);
  return all;
}

std::shared_ptr<platform::ui::ViewController> ScreenRegistry::create(const std::string& className,
                                                                     const std::string& interfaceFile) const {
  auto it = factories_.find(className);
  // A missing name and an empty factory both log and return null.
  if (it == factories_.end() || !it->second) {
    platform::base::logInfo("ScreenRegistry: no screen named {}", className);
    return nullptr;
  }
  return it->second(interfaceFile);
}
