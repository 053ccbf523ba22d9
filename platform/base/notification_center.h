#pragma once
// Named notifications between screens. Observers are called on the main
// thread: a post from the main thread delivers at once, a post from another
// thread is handed to the main loop. An observer whose owner has expired is
// skipped and dropped.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/record.h"

namespace platform::base {

struct Notification {
  std::string name;
  std::any object;     // the sender, or whatever the poster passes along
  const Record* userInfo = nullptr;  // may be null
};

using ObserverToken = uint64_t;

class NotificationCenter {
 public:
  static NotificationCenter& defaultCenter();

  // Observes name (every name when empty). With an owner, delivery stops once the owner expires,
  // and removeObserver(owner) removes all of the owner's observations.
  ObserverToken addObserver(const std::string& name, std::function<void(const Notification&)> fn,
                            std::weak_ptr<const void> owner = {});
  void removeObserver(ObserverToken token);
  void removeObserver(const void* owner);
  void removeObserver(const void* owner, const std::string& name);
  // How many live observers a name has (tests check "at most one").
  int observerCount(const std::string& name) const;

  void post(const std::string& name, std::any object = {}, const Record* userInfo = nullptr);
  void post(const std::string& name, std::any object, const Record& userInfo);
  void removeAll();

 private:
  struct Entry {
    ObserverToken token;
    std::string name;
    std::function<void(const Notification&)> fn;
    std::weak_ptr<const void> owner;
    const void* ownerRaw;
    bool hasOwner;
  };
  void deliver(const Notification& n);
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  ObserverToken next_ = 1;
};

}  // namespace platform::base
