#pragma once
// An owner's outlets by name: the slots an interface file fills with the
// views it builds. Each slot is typed; filling it with a view of another
// class fails (the loader reports a load error).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/object.h"

namespace platform::ui {

class OutletTable {
 public:
  template <class T>
  void bind(const std::string& name, std::shared_ptr<T>& slot) {
    slots_[name] = [&slot](const std::shared_ptr<Object>& object, bool commit) {
      auto typed = std::dynamic_pointer_cast<T>(object);
      if (typed && commit) slot = std::move(typed);
      return object == nullptr || std::dynamic_pointer_cast<T>(object) != nullptr;
    };
  }
  template <class T>
  void bind(const std::string& name, std::weak_ptr<T>& slot) {
    slots_[name] = [&slot](const std::shared_ptr<Object>& object, bool commit) {
      auto typed = std::dynamic_pointer_cast<T>(object);
      if (typed && commit) slot = typed;
      return object == nullptr || typed != nullptr;
    };
  }
  template <class T>
  void bind(const std::string& name, std::function<void(std::shared_ptr<T>)> setter) {
    slots_[name] = [setter = std::move(setter)](const std::shared_ptr<Object>& object, bool commit) {
      auto typed = std::dynamic_pointer_cast<T>(object);
      if (typed && commit) setter(typed);
      return object == nullptr || typed != nullptr;
    };
  }

  bool contains(const std::string& name) const { return slots_.count(name) != 0; }
  // Whether the named slot can hold object (its class fits).
  bool accepts(const std::string& name, const std::shared_ptr<Object>& object) const {
    auto it = slots_.find(name);
    return it != slots_.end() && object && it->second(object, false);
  }
  // Fills the named slot; false when there is no such slot or the object is of the wrong class.
  bool fill(const std::string& name, const std::shared_ptr<Object>& object) const {
    if (!accepts(name, object)) return false;
    return slots_.at(name)(object, true);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& [name, slot] : slots_) out.push_back(name);
    return out;
  }

 private:
  std::map<std::string, std::function<bool(const std::shared_ptr<Object>&, bool commit)>> slots_;
};

}  // namespace platform::ui
