// The account group's screens by class name: the about and QR-code pages,
// the home-style chooser with its preview pages, and the login page.
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/app/AboutViewController.h"
#include "src/app/AppScreens.h"
#include "src/app/ErWeiMaViewController.h"
#include "src/app/HomePageBusenessViewController.h"
#include "src/app/HomePageByCarViewController.h"
#include "src/app/HomePagePublicViewController.h"
#include "src/app/LoginViewController.h"
#include "src/app/SettingHomePageViewController.h"

namespace {

// These screens take no interface-file name: each knows its own (or builds in code).
template <class T>
void addPlain(const std::string& className) {
  ScreenRegistry::shared().add(className,
                               [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
                                 return std::make_shared<T>();
                               });
}

}  // namespace

void registerAccountScreens() {
  addPlain<AboutViewController>("AboutViewController");
  addPlain<ErWeiMaViewController>("ErWeiMaViewController");
  addPlain<SettingHomePageViewController>("SettingHomePageViewController");
  addPlain<HomePagePublicViewController>("HomePagePublicViewController");
  addPlain<HomePageByCarViewController>("HomePageByCarViewController");
  addPlain<HomePageBusenessViewController>("HomePageBusenessViewController");
  addPlain<LoginViewController>("LoginViewController");
}
