#pragma once
// Interface files: resources/ui/NAME.json describes a view tree (the format
// is in platform/ui/README.md). Nib::load builds the tree, fills the owner's
// outlets and connects the controls' events to the owner's actions. Unknown
// classes, properties, outlets and actions, and an outlet of the wrong class,
// are load errors: the result carries the error (also logged) and no tree;
// nothing throws. Cell prototypes are kept by reuse identifier and built on
// demand. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/action_table.h"
#include "platform/ui/outlet_table.h"

namespace platform::ui {

class View;
class Nib;

// The object an interface file is loaded for: the screen (or a cell, or a
// view) whose outlets and actions it names.
class NibOwner {
 public:
  virtual ~NibOwner() = default;
  OutletTable& outlets() { return outlets_; }
  const OutletTable& outlets() const { return outlets_; }
  ActionTable& actions() { return actions_; }
  const ActionTable& actions() const { return actions_; }
  // Actions connected from a file run only while this is alive (empty: always).
  virtual std::weak_ptr<const void> actionGuard() const { return {}; }

 private:
  OutletTable outlets_;
  ActionTable actions_;
};

struct NibResult {
  std::shared_ptr<Nib> nib;
  std::string error;
  bool ok() const { return nib != nullptr; }
};

// A view built from a description, or the error that stopped it.
struct ViewResult {
  std::shared_ptr<View> view;
  std::string error;
  bool ok() const { return view != nullptr; }
};

class Nib {
 public:
  // Reads <resources>/ui/NAME.json.
  static NibResult load(const std::string& name, NibOwner& owner);
  // The same from text (name is used in messages).
  static NibResult loadText(std::string_view json, NibOwner& owner, const std::string& name = "(text)");

  const std::string& name() const { return name_; }
  std::shared_ptr<View> root() const { return root_; }
  bool hasPrototype(const std::string& reuseId) const;
  std::vector<std::string> prototypeIds() const;
  // Builds a fresh copy of a prototype, binding its outlets and actions to
  // owner when given, else to the copy's root when that is a NibOwner (a
  // cell usually owns its own).
  ViewResult instantiatePrototype(const std::string& reuseId, NibOwner* owner = nullptr) const;

  struct Data;

 private:
  std::string name_;
  std::shared_ptr<View> root_;
  std::shared_ptr<const Data> data_;
};

}  // namespace platform::ui
