#pragma once
// View classes by name, for interface files. The toolkit registers its own
// classes; other folders add theirs ("TouchTableView", cells, …) before
// loading files that name them. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platform::ui {

class View;

class ClassRegistry {
 public:
  using Factory = std::function<std::shared_ptr<View>()>;

  static ClassRegistry& shared();

  void add(const std::string& className, Factory factory);
  template <class T>
  void add(const std::string& className) {
    add(className, [] { return std::make_shared<T>(); });
  }
  // Registers T unless the name is taken: the first class registered under a
  // name stays, so every folder whose files name a shared class may register it.
  template <class T>
  void addIfMissing(const std::string& className) {
    if (!contains(className)) add<T>(className);
  }
  bool contains(const std::string& className) const { return factories_.count(className) != 0; }
  // A new view of the class, or null for a class nobody registered.
  std::shared_ptr<View> create(const std::string& className) const;

 private:
  ClassRegistry();
  std::map<std::string, Factory> factories_;
};

}  // namespace platform::ui
