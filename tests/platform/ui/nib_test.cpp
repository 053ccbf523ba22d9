/*
 * Tests building view trees from JSON text. Nib::loadText and Nib::load create views of the named
 * classes, set their properties, and bind each node's outlet and action names to what a NibOwner
 * registered under those names. The owner's outlets point at its own shared_ptr fields, so after a
 * good load they hold the built views. The error cases check that a failed load leaves those
 * fields null and that its message names the offending item. Prototypes are kept in the nib and
 * built anew on each request. The bundle test writes files under a temporary resources path for a
 * named ViewController to load, and registers a class so a file may name it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/label.h"
#include "platform/ui/nib.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"
#include "tests/platform/ui/ui_test.h"

using namespace platform::ui;

namespace {

// One root view holding a label, a text field and a button, plus a prototype row whose label has
// tag 1; the error cases alter this text one substring at a time.
const char* kLogin = R"({
  "root": {"class": "View", "frame": [0, 0, 320, 568], "properties": {"backgroundColor": "#FFFFFF"},
    "subviews": [
      {"class": "Label", "frame": [20, 80, 280, 30], "outlet": "titleLabel",
       "properties": {"text": "登录", "font": {"size": 18, "bold": true}, "textColor": "2d6cb1", "alignment": "center"}},
      {"class": "TextField", "frame": [20, 130, 280, 30], "outlet": "userField",
       "properties": {"placeholder": "用户名", "keyboardType": "phonePad", "borderStyle": "roundedRect"}},
      {"class": "Button", "frame": [20, 200, 280, 44], "outlet": "loginButton",
       "properties": {"title": "Login", "titleHighlighted": "...", "titleColor": "white", "cornerRadius": 5, "tag": 7},
       "actions": [{"event": "touchUpInside", "action": "login"}]}
    ]},
  "prototypes": {"cellID": {"class": "View", "frame": [0, 0, 320, 44],
    "subviews": [{"class": "Label", "frame": [10, 0, 300, 44], "outlet": "name", "properties": {"tag": 1}}]}}
})";

class LoginOwner : public NibOwner {
 public:
  LoginOwner() {
    // Each outlet name binds to a field of a given type; a node whose class that field cannot hold
    // fails the load.
    outlets().bind("titleLabel", title);
    outlets().bind("userField", user);
    outlets().bind("loginButton", button);
    actions().add("login", [this](Object& sender) {
      ++logins;
      // Records the sender's class name so the test can show that the action receives the view
      // that fired it.
      senderName = sender.className();
    });
  }
  std::shared_ptr<Label> title;
  std::shared_ptr<TextField> user;
  std::shared_ptr<Button> button;
  int logins = 0;
  std::string senderName;
};

class NibTest : public hesha::test::UiTest {};

// Replaces only the first match; the expectation fails the test when the text is absent, so a case
// whose edit missed cannot pass as a load of the unaltered text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TEST_F(NibTest, BuildsTheTreeAndBindsOutletsAndActions) {
  LoginOwner owner;
  auto result = Nib::loadText(kLogin, owner, "Login");
  ASSERT_TRUE(result.ok()) << result.error;
  ASSERT_TRUE(owner.title && owner.user && owner.button);
  EXPECT_EQ(owner.title->text(), "登录");
  EXPECT_EQ(owner.title->font().size, 18);
  EXPECT_EQ(owner.title->textColor(), platform::base::Color::rgba(0x2d, 0x6c, 0xb1));
  EXPECT_EQ(owner.user->keyboardType(), KeyboardType::PhonePad);
  EXPECT_EQ(owner.button->title(ControlState::Highlighted), "...");
  EXPECT_EQ(owner.button->tag(), 7);
  // The button is built as a child of the nib's root rather than as a free view.
  EXPECT_EQ(owner.button->superview(), result.nib->root());
  // Added to the window so the simulated finger can hit the button.
  window->addSubview(result.nib->root());
  finger->tap(*owner.button);
  EXPECT_EQ(owner.logins, 1);
  EXPECT_EQ(owner.senderName, "Button");
}

TEST_F(NibTest, LoadErrorsLeaveTheOwnerUntouched) {
  struct Case {
    const char* name;
    std::string text;
    const char* mentions;
  };
  // In the wrong-class case the label takes the button's outlet name, so a Label would have to go
  // into a Button field; in the label-actions case the prototype label's outlet is swapped for an
  // actions list, which only controls may carry.
  const Case cases[] = {
      {"unknown outlet", replaced(kLogin, "\"outlet\": \"userField\"", "\"outlet\": \"nameField\""), "nameField"},
      {"unknown action", replaced(kLogin, "\"action\": \"login\"", "\"action\": \"signIn\""), "signIn"},
      {"unknown class", replaced(kLogin, "\"class\": \"TextField\"", "\"class\": \"FancyField\""), "FancyField"},
      {"outlet of the wrong class", replaced(kLogin, "\"outlet\": \"titleLabel\"", "\"outlet\": \"loginButton\""),
       "cannot hold a Label"},
      {"unknown property", replaced(kLogin, "\"cornerRadius\"", "\"cornerRadios\""), "cornerRadios"},
      {"bad value", replaced(kLogin, "\"textColor\": \"2d6cb1\"", "\"textColor\": \"blueish\""), "textColor"},
      {"actions on a label", replaced(kLogin, "\"outlet\": \"name\"", "\"actions\": [{\"event\": \"touchUpInside\", \"action\": \"login\"}]"),
       "not a control"},
      {"unknown event", replaced(kLogin, "touchUpInside", "tapped"), "tapped"},
      {"not JSON", "{\"root\": ", "not valid JSON"},
  };
  for (auto& c : cases) {
    // A fresh owner for each case, so a field set by an earlier load cannot hide a binding made by
    // a failed one.
    LoginOwner owner;
    auto result = Nib::loadText(c.text, owner, "Login");
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_NE(result.error.find(c.mentions), std::string::npos) << c.name << ": " << result.error;
    // Both fields stay null whether the fault lies before or after their nodes, so no outlet is
    // bound when any part of the file fails.
    EXPECT_EQ(owner.title, nullptr) << c.name;
    EXPECT_EQ(owner.button, nullptr) << c.name;
  }
}

TEST_F(NibTest, PrototypesAreBuiltFreshEachTime) {
  LoginOwner owner;
  auto nib = Nib::loadText(kLogin, owner, "Login").nib;
  ASSERT_TRUE(nib);
  // The ids come from the prototypes object; the root is not among them.
  EXPECT_EQ(nib->prototypeIds(), std::vector<std::string>{"cellID"});
  struct Cell : NibOwner {
    std::shared_ptr<Label> name;
    Cell() { outlets().bind("name", name); }
  };
  Cell first, second;
  // Each call builds a new view tree and binds its outlets to the owner it is given, not to the
  // owner of the first load.
  auto a = nib->instantiatePrototype("cellID", &first);
  auto b = nib->instantiatePrototype("cellID", &second);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a.view, b.view);
  EXPECT_EQ(first.name, a.view->viewWithTag(1));
  EXPECT_EQ(second.name, b.view->viewWithTag(1));
  // An id the file does not define fails; this call passes no owner.
  EXPECT_FALSE(nib->instantiatePrototype("headerCell").ok());
}

TEST_F(NibTest, ScreensLoadTheirFileFromTheBundleAndRegisteredClassesResolve) {
  hesha::test::TempDir bundle;
  std::filesystem::create_directories(bundle.path() / "ui");
  // Files go under ui/ in the resources path, named after the screen with a .json suffix.
  std::ofstream(bundle.path() / "ui" / "Login.json") << kLogin;
  std::ofstream(bundle.path() / "ui" / "Custom.json")
      << R"({"root": {"class": "FancyView", "frame": [0, 0, 10, 10], "properties": {"tag": 3}}})";
  setResourcesPath(bundle.path());

  class LoginScreen : public ViewController {
   public:
    // Naming the screen makes its view come from the file of that name when the view is loaded,
    // which setting it as the window's root does here.
    LoginScreen() : ViewController("Login") {
      outlets().bind("titleLabel", title);
      outlets().bind("userField", user);
      outlets().bind("loginButton", button);
      actions().add("login", [this](Object&) { ++logins; });
    }
    std::shared_ptr<Label> title;
    std::shared_ptr<TextField> user;
    std::shared_ptr<Button> button;
    int logins = 0;
  };
  auto screen = std::make_shared<LoginScreen>();
  window->setRootViewController(screen);
  // An empty load error means the file loaded and every outlet and action bound.
  EXPECT_EQ(screen->loadError(), "");
  ASSERT_NE(screen->button, nullptr);
  EXPECT_EQ(screen->button->superview(), screen->view());
  finger->tap(*screen->button);
  EXPECT_EQ(screen->logins, 1);

  auto missing = std::make_shared<ViewController>("Nowhere");
  // A screen whose file is missing still gets a view, and its load error names the file it looked
  // for.
  EXPECT_NE(missing->view(), nullptr) << "a plain view instead";
  EXPECT_NE(missing->loadError().find("Nowhere"), std::string::npos);

  NibOwner owner;
  // FancyView is not registered yet, so loading the file fails until the class is added.
  EXPECT_FALSE(Nib::load("Custom", owner).ok());
  struct FancyView : View {
    std::string className() const override { return "FancyView"; }
  };
  ClassRegistry::shared().add<FancyView>("FancyView");
  auto custom = Nib::load("Custom", owner);
  ASSERT_TRUE(custom.ok()) << custom.error;
  EXPECT_EQ(custom.nib->root()->className(), "FancyView");
  // The resources path is global, so it goes back to the suite's own directory for later tests.
  setResourcesPath(hesha::test::resourcesDir());
}

// Folders that share a view class each register it before loading their
// files; whichever registers first keeps the name, the others change nothing.
TEST(ClassRegistryTest, AddIfMissingKeepsTheFirstClassOfAName) {
  struct First : View {
    std::string className() const override { return "First"; }
  };
  struct Second : View {
    std::string className() const override { return "Second"; }
  };
  auto& registry = ClassRegistry::shared();
  // A name no other test uses, so the shared registry starts without it.
  const std::string name = "SharedByTwoFolders";
  EXPECT_FALSE(registry.contains(name));
  registry.addIfMissing<First>(name);
  // Ignored, because the name already maps to First.
  registry.addIfMissing<Second>(name);
  ASSERT_NE(registry.create(name), nullptr);
  EXPECT_EQ(registry.create(name)->className(), "First");
  // The toolkit already registers Label, so adding another class under that name changes nothing.
  registry.addIfMissing<Second>("Label");
  EXPECT_NE(std::dynamic_pointer_cast<Label>(registry.create("Label")), nullptr) << "the toolkit's own class stays";
}
