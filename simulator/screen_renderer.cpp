/*
 * Draws one screen into a phone-sized window and returns a snapshot, without a display.
 * renderScreen first registers the widget classes and swaps in a virtual clock through
 * SettleClock. It then shows either a registered screen inside the main navigation controller or
 * an interface file loaded against a PreviewOwner. PreviewOwner uses collectNames to walk the
 * parsed file, so every outlet and action the file names has a binding when Nib::load resolves
 * them. After the settle time, the window is snapshotted, running animations are cancelled and the
 * root controller is dropped. The previous clock comes back when SettleClock leaves scope, on
 * every return path.
 */
#include "simulator/screen_renderer.h"

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/base/clock.h"
#include "platform/base/run_loop.h"
#include "platform/render/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/bundle.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/nib.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "src/Utility/Customm/Widgets/MainNavigationController.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/Utility/Customm/Widgets/SharedWidgetClasses.h"
#include "src/Utility/Customm/Widgets/WidgetClasses.h"

namespace simulator {

namespace {

using platform::base::Record;

// Every outlet and action an interface file names, prototypes included.
void collectNames(const Record& node, std::set<std::string>& outlets, std::set<std::string>& actions) {
  // A top-level array, or any array inside the file, is searched element by element.
  if (node.is_array()) {
    for (const auto& child : node) collectNames(child, outlets, actions);
    return;
  }
  if (!node.is_object()) return;
  // Only a string outlet counts; any other value is ignored.
  if (auto it = node.find("outlet"); it != node.end() && it->is_string()) outlets.insert(it->get<std::string>());
  // Each entry of an "actions" array adds its name only when the entry is an object with a string
  // "action".
  if (auto it = node.find("actions"); it != node.end() && it->is_array())
    for (const auto& a : *it)
      if (a.is_object() && a.contains("action") && a["action"].is_string()) actions.insert(a["action"].get<std::string>());
  // The walk recurses into every member except "properties", so names found inside properties are
  // never bound.
  for (const auto& [key, value] : node.items())
    if (key != "properties") collectNames(value, outlets, actions);
}

// An owner that takes whatever the file names: outlets of any class, actions that do nothing.
class PreviewOwner : public platform::ui::NibOwner {
 public:
  // The names are gathered in sets, so a name used many times in the file is bound exactly once.
  explicit PreviewOwner(const Record& file) {
    std::set<std::string> outletNames, actionNames;
    collectNames(file, outletNames, actionNames);
    for (const auto& name : outletNames)
      outlets().bind<platform::ui::Object>(
          name, std::function<void(std::shared_ptr<platform::ui::Object>)>([this](auto object) {
            kept_.push_back(std::move(object));
          }));
    for (const auto& name : actionNames) actions().add(name, [](platform::ui::Object&) {});
  }

 private:
  std::vector<std::shared_ptr<platform::ui::Object>> kept_;
};

// Runs the main loop on a virtual clock for the duration, then puts the previous clock back.
class SettleClock {
 public:
  // The members are built in declaration order. clock_ exists before setClock installs it, and
  // setClock's return value is stored so the destructor can restore it.
  SettleClock()
      : clock_(std::make_shared<platform::base::VirtualClock>(std::chrono::system_clock::now())),
        previous_(platform::base::setClock(clock_)) {}
  ~SettleClock() { platform::base::setClock(previous_); }
  // The first drain handles the work that showing the screen queued. Moving the clock forward then
  // makes timers and animations within the settle time come due, and the second drain runs them.
  void run(double seconds) {
    platform::base::RunLoop::main().runUntilIdle();
    clock_->advance(seconds);
    platform::base::RunLoop::main().runUntilIdle();
  }

 private:
  std::shared_ptr<platform::base::VirtualClock> clock_;
  std::shared_ptr<platform::base::Clock> previous_;
};

}  // namespace

RenderResult renderScreen(const std::string& name, const RenderOptions& options) {
  RenderResult result;
  // Both sets of widget classes are registered before the registry lookup and the nib load, so
  // custom classes can resolve.
  registerSharedWidgetClasses();
  registerWidgetClasses();
  auto& app = platform::ui::Application::shared();
  app.setScreen(options.screen, options.scale);
  // The clock is made before the window is shown, so the screen's appearance work is timed on the
  // virtual clock.
  SettleClock clock;

  auto window = std::make_shared<platform::ui::Window>();
  window->setBackgroundColor(platform::base::Color::white());
  window->makeKeyAndVisible();

  std::unique_ptr<PreviewOwner> owner;
  auto& screens = ScreenRegistry::shared();
  // A registered screen class wins over an interface file of the same name.
  if (auto screen = screens.contains(name) ? screens.create(name) : nullptr) {
    window->setRootViewController(makeMainNavigationController(screen));
    result.source = "screen";
  } else {
    const auto path = platform::ui::resourcesPath() / "ui" / (name + ".json");
    std::ifstream in(path);
    if (!in) {
      result.error = "no screen class and no interface file named " + name + " (" + path.string() + ")";
      return result;
    }
    // With no callback and exceptions off, malformed JSON gives a discarded value instead of
    // throwing. The file is parsed here only to collect names; Nib::load is called with the name.
    const Record file = Record::parse(in, nullptr, false);
    if (file.is_discarded()) {
      result.error = path.string() + ": not JSON";
      return result;
    }
    // The owner is held until return because it keeps the outlet objects the loaded views may
    // refer to.
    owner = std::make_unique<PreviewOwner>(file);
    auto nib = platform::ui::Nib::load(name, *owner);
    if (!nib.ok()) {
      result.error = nib.error;
      return result;
    }
    window->addSubview(nib.nib->root());
    result.source = "interface file";
  }
  clock.run(options.settle);
  // The defaults of 320 x 568 points at scale 2 give a 640 x 1136 pixel picture.
  result.image = platform::ui::snapshot(*window, options.scale);
  // Nothing of this screen may outlive the picture: stop what still moves.
  platform::ui::cancelAllAnimations();
  // Dropping the root controller and draining the loop lets teardown work run before the window
  // goes out of scope.
  window->setRootViewController(nullptr);
  platform::base::RunLoop::main().runUntilIdle();
  return result;
}

}  // namespace simulator
