#pragma once
// The root of the toolkit's classes. Views, screens, recognisers and bar
// items are made with std::make_shared and held by std::shared_ptr; back
// references are weak. className() answers the class's own name (touch rules
// compare it as text) and isKindOf<T>() tests the type, derived classes included.
#include <memory>
#include <string>

namespace platform::ui {

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  virtual std::string className() const { return "Object"; }

  template <class T>
  bool isKindOf() const {
    return dynamic_cast<const T*>(this) != nullptr;
  }

  // This object as a shared_ptr of type T; null when it is not a T or is not
  // (or no longer) owned by a shared_ptr, e.g. inside its constructor.
  template <class T = Object>
  std::shared_ptr<T> sharedAs() const {
    return std::dynamic_pointer_cast<T>(std::const_pointer_cast<Object>(weak_from_this().lock()));
  }
  template <class T = Object>
  std::weak_ptr<T> weakAs() const {
    return sharedAs<T>();
  }
};

}  // namespace platform::ui
