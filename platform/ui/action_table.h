#pragma once
// An owner's operations by name, for interface files and for widgets that
// report to "a receiver and the name of one of its operations". The sender
// is the control (or other object) that fired.
#include <functional>
#include <map>
#include <string>

#include "platform/ui/object.h"

namespace platform::ui {

class ActionTable {
 public:
  using Action = std::function<void(Object& sender)>;

  void add(const std::string& name, Action action) { actions_[name] = std::move(action); }
  bool contains(const std::string& name) const { return actions_.count(name) != 0; }
  const Action* find(const std::string& name) const {
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : &it->second;
  }
  // Runs the named action; false when there is none.
  bool perform(const std::string& name, Object& sender) const {
    auto* action = find(name);
    if (!action || !*action) return false;
    (*action)(sender);
    return true;
  }

 private:
  std::map<std::string, Action> actions_;
};

}  // namespace platform::ui
