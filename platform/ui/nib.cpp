/*
 * Loads interface files written as JSON: a root view tree, named prototypes, or both. loadText
 * checks the top-level keys, builds each prototype once with no owner so errors surface at load,
 * then builds the root and binds its outlets and actions to the owner. Builder walks each node
 * depth first, creating views through the class registry, applying frame and properties, and
 * recording outlet and action bindings with their paths; bind checks every name before filling
 * any. Prototypes are kept as JSON and built afresh on each instantiatePrototype.
 */
#include "platform/ui/nib.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/base/log.h"
#include "platform/base/record.h"
#include "platform/ui/bundle.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/control.h"
#include "platform/ui/nib_values.h"
#include "platform/ui/view.h"

namespace platform::ui {

// Held by shared_ptr, so the prototype JSON stays with the Nib for every later instantiation.
struct Nib::Data {
  std::map<std::string, nlohmann::json> prototypes;
};

namespace {

using nlohmann::json;

// Built once on first use; an action naming an event not in this map fails the build.
const std::map<std::string, ControlEvent>& eventNames() {
  static const std::map<std::string, ControlEvent> names = {
      {"touchDown", ControlEvent::TouchDown},
      {"touchDownRepeat", ControlEvent::TouchDownRepeat},
      {"touchDragInside", ControlEvent::TouchDragInside},
      {"touchDragOutside", ControlEvent::TouchDragOutside},
      {"touchDragEnter", ControlEvent::TouchDragEnter},
      {"touchDragExit", ControlEvent::TouchDragExit},
      {"touchUpInside", ControlEvent::TouchUpInside},
      {"touchUpOutside", ControlEvent::TouchUpOutside},
      {"touchCancel", ControlEvent::TouchCancel},
      {"valueChanged", ControlEvent::ValueChanged},
      {"editingDidBegin", ControlEvent::EditingDidBegin},
      {"editingChanged", ControlEvent::EditingChanged},
      {"editingDidEnd", ControlEvent::EditingDidEnd},
      {"editingDidEndOnExit", ControlEvent::EditingDidEndOnExit}};
  return names;
}

// Builds a tree, collecting its bindings; binds them only once all of it is sound.
class Builder {
 public:
  Builder(std::string nibName, NibOwner* owner) : nibName_(std::move(nibName)), owner_(owner) {}
  void setOwner(NibOwner* owner) { owner_ = owner; }

  // Returns null on the first error, which fail records; checks run in a fixed order: keys, class,
  // frame, properties, outlet, actions, subviews.
  std::shared_ptr<View> build(const json& node, const std::string& path) {
    if (!node.is_object()) return fail(path, "a view must be an object");
    static const char* known[] = {"class", "frame", "properties", "outlet", "actions", "subviews", "comment"};
    // Any key outside the known list fails, so a misspelt key is reported instead of ignored.
    for (auto& [key, value] : node.items())
      if (std::find(std::begin(known), std::end(known), key) == std::end(known))
        return fail(path, "unknown key \"" + key + "\"");
    auto cls = node.find("class");
    if (cls == node.end() || !cls->is_string()) return fail(path, "no class");
    auto view = ClassRegistry::shared().create(cls->get<std::string>());
    if (!view) return fail(path, "unknown class \"" + cls->get<std::string>() + "\"");
    if (auto f = node.find("frame"); f != node.end()) {
      auto r = nibvalue::rect(*f);
      if (!r) return fail(path, "frame must be [x, y, width, height]");
      view->setFrame(*r);
    }
    if (auto props = node.find("properties"); props != node.end()) {
      if (!props->is_object()) return fail(path, "properties must be an object");
      for (auto& [key, value] : props->items()) {
        switch (view->applyProperty(key, value)) {
          case PropertyResult::Applied: break;
          case PropertyResult::Unknown: return fail(path, "unknown property \"" + key + "\" of " + view->className());
          case PropertyResult::Invalid: return fail(path, "bad value for \"" + key + "\": " + value.dump());
        }
      }
    }
    if (auto outlet = node.find("outlet"); outlet != node.end()) {
      if (!outlet->is_string()) return fail(path, "outlet must be a name");
      // Only recorded; the owner is untouched until bind, so a build that fails later changes
      // nothing in it.
      outlets_.push_back({outlet->get<std::string>(), view, path});
    }
    if (auto actions = node.find("actions"); actions != node.end()) {
      if (!actions->is_array()) return fail(path, "actions must be a list");
      auto control = std::dynamic_pointer_cast<Control>(view);
      // An empty actions list is accepted on any view; a non-empty one needs a Control.
      if (!control && !actions->empty()) return fail(path, view->className() + " is not a control and sends no actions");
      for (auto& a : *actions) {
        if (!a.is_object() || !a.contains("event") || !a.contains("action") || !a["event"].is_string() ||
            !a["action"].is_string())
          return fail(path, "an action needs an event and an action name");
        auto e = eventNames().find(a["event"].get<std::string>());
        if (e == eventNames().end()) return fail(path, "unknown event \"" + a["event"].get<std::string>() + "\"");
        actions_.push_back({control, e->second, a["action"].get<std::string>(), path});
      }
    }
    if (auto subs = node.find("subviews"); subs != node.end()) {
      if (!subs->is_array()) return fail(path, "subviews must be a list");
      size_t i = 0;
      for (auto& s : *subs) {
        // Paths nest, e.g. root/subviews[0]/subviews[2], so the error points at the exact node.
        auto child = build(s, path + "/subviews[" + std::to_string(i++) + "]");
        // The child's failure is already recorded, so this returns without a second message.
        if (!child) return nullptr;
        view->addSubview(child);
      }
    }
    return view;
  }

  // Checks every outlet and action against the owner, then binds them.
  bool bind() {
    // With no owner there is nothing to check or fill, and binding counts as done.
    if (!owner_) return true;
    for (auto& o : outlets_) {
      // Every outlet and action is checked before any is filled, so one bad name leaves the owner
      // unchanged.
      if (!owner_->outlets().contains(o.name)) {
        fail(o.path, "unknown outlet \"" + o.name + "\"");
        return false;
      }
      if (!owner_->outlets().accepts(o.name, o.view)) {
        fail(o.path, "outlet \"" + o.name + "\" cannot hold a " + o.view->className());
        return false;
      }
    }
    for (auto& a : actions_) {
      if (!owner_->actions().contains(a.name)) {
        fail(a.path, "unknown action \"" + a.name + "\"");
        return false;
      }
    }
    for (auto& o : outlets_) owner_->outlets().fill(o.name, o.view);
    auto guard = owner_->actionGuard();
    // A live guard ties each action to it as a target; with none, actions are added on their own.
    bool guarded = !guard.expired();
    for (auto& a : actions_) {
      auto action = *owner_->actions().find(a.name);
      // Each call holds its own copy of the action found by name; an empty action does nothing
      // when the event fires.
      auto call = [action](Control& sender, const Event*) {
        if (action) action(sender);
      };
      if (guarded) a.control->addTarget(guard, call, a.event);
      else a.control->addAction(call, a.event);
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  std::shared_ptr<View> fail(const std::string& path, const std::string& message) {
    // Only the first error is kept, which is the innermost node since recursion fails from there
    // up, e.g. "login: root/subviews[1]: no class".
    if (error_.empty()) error_ = nibName_ + ": " + path + ": " + message;
    return nullptr;
  }
  struct OutletBinding {
    std::string name;
    std::shared_ptr<View> view;
    std::string path;
  };
  struct ActionBinding {
    std::shared_ptr<Control> control;
    ControlEvent event;
    std::string name;
    std::string path;
  };
  std::string nibName_;
  NibOwner* owner_;
  std::string error_;
  std::vector<OutletBinding> outlets_;
  std::vector<ActionBinding> actions_;
};

NibResult failure(const std::string& error) {
  // Every load failure is logged and returned with a null nib and the same message.
  platform::base::logError("interface file {}", error);
  return {nullptr, error};
}

}  // namespace

NibResult Nib::load(const std::string& name, NibOwner& owner) {
  auto path = resourcesPath() / "ui" / (name + ".json");
  std::ifstream in(path);
  if (!in) return failure(name + ": not found at " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  return loadText(text.str(), owner, name);
}

NibResult Nib::loadText(std::string_view text, NibOwner& owner, const std::string& name) {
  auto doc = platform::base::parseRecord(text);
  // parseRecord marks the document discarded both for bad syntax and for nesting too deep.
  if (doc.is_discarded()) return failure(name + ": not valid JSON, or nested too deeply");
  if (!doc.is_object()) return failure(name + ": the file must hold an object");
  for (auto& [key, value] : doc.items())
    if (key != "root" && key != "prototypes" && key != "comment") return failure(name + ": unknown key \"" + key + "\"");
  auto data = std::make_shared<Data>();
  if (auto protos = doc.find("prototypes"); protos != doc.end()) {
    if (!protos->is_object()) return failure(name + ": prototypes must be an object of reuse identifiers");
    for (auto& [id, node] : protos->items()) {
      // A prototype that cannot be built is an error now, not when a table first asks for it.
      Builder dry(name, nullptr);
      // bind is never called on this builder, so outlets and actions of a prototype are checked
      // only when it is instantiated.
      if (!dry.build(node, "prototypes/" + id)) return failure(dry.error());
      // The raw JSON is stored; the view built to check it is thrown away.
      data->prototypes[id] = node;
    }
  }
  std::shared_ptr<View> root;
  if (auto r = doc.find("root"); r != doc.end()) {
    Builder builder(name, &owner);
    root = builder.build(*r, "root");
    if (!root || !builder.bind()) return failure(builder.error());
  } else if (data->prototypes.empty()) {
    return failure(name + ": no root and no prototypes");
  }
  auto nib = std::make_shared<Nib>();
  nib->name_ = name;
  nib->root_ = root;
  nib->data_ = data;
  return {nib, ""};
}

// data_ is null on a Nib not made by loadText, which then has no prototypes.
bool Nib::hasPrototype(const std::string& reuseId) const { return data_ && data_->prototypes.count(reuseId) != 0; }

std::vector<std::string> Nib::prototypeIds() const {
  std::vector<std::string> ids;
  if (data_)
    for (auto& [id, node] : data_->prototypes) ids.push_back(id);
  return ids;
}

ViewResult Nib::instantiatePrototype(const std::string& reuseId, NibOwner* owner) const {
  if (!hasPrototype(reuseId)) {
    std::string error = name_ + ": no prototype \"" + reuseId + "\"";
    platform::base::logError("interface file {}", error);
    return {nullptr, error};
  }
  Builder builder(name_, owner);
  // Each call builds a fresh tree, so instances share no views.
  auto view = builder.build(data_->prototypes.at(reuseId), "prototypes/" + reuseId);
  // A cell with outlets of its own owns what its prototype names.
  if (view && !owner) builder.setOwner(dynamic_cast<NibOwner*>(view.get()));
  // A cell that is not a NibOwner leaves the owner null, so bind succeeds without binding
  // anything.
  if (!view || !builder.bind()) {
    platform::base::logError("interface file {}", builder.error());
    return {nullptr, builder.error()};
  }
  return {view, ""};
}

}  // namespace platform::ui
