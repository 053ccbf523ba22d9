#pragma once
// Screens by class name, so that code that must not depend on a screen's
// library (the core's login prompt, home tiles named by text, push jumps)
// can still open it. A factory gets the interface-file name ("" for plain
// initialisation). Libraries register their screens at start-up; a name
// nobody registered creates nothing, and the caller then opens nothing.
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace platform::ui {
class ViewController;
}

class ScreenRegistry {
 public:
  using Factory = std::function<std::shared_ptr<platform::ui::ViewController>(const std::string& interfaceFile)>;

  static ScreenRegistry& shared();

  // Replaces any factory registered under the name.
  void add(const std::string& className, Factory factory);
  // T made with the interface-file name when it takes one, else plainly.
  template <class T>
  void add(const std::string& className) {
    add(className, [](const std::string& interfaceFile) -> std::shared_ptr<platform::ui::ViewController> {
      if constexpr (std::is_constructible_v<T, std::string>) {
        return std::make_shared<T>(interfaceFile);
      } else {
        return std::make_shared<T>();
      }
    });
  }
  void remove(const std::string& className);
  bool contains(const std::string& className) const;
  // Every registered name, in order (a sweep that opens every screen).
  std::vector<std::string> names() const;
  // A new screen of the class, or null for a name without a factory.
  std::shared_ptr<platform::ui::ViewController> create(const std::string& className,
                                                       const std::string& interfaceFile = "") const;

 private:
  ScreenRegistry() = default;
  std::map<std::string, Factory> factories_;
};
