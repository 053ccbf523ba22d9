#include "src/intercity/IntercityScreens.h"

#include "platform/ui/class_registry.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/intercity/CityListViewController.h"
#include "src/intercity/TrainDetailViewController.h"
#include "src/intercity/TrainEnquiryViewController.h"
#include "src/intercity/TrainSearhResultViewController.h"

namespace {

template <class T>
void addView(const char* name) {
  auto& views = platform::ui::ClassRegistry::shared();
  if (!views.contains(name)) views.add<T>(name);
}

}  // namespace

void registerIntercityViewClasses() { addView<TrainSearhResultCell>("TrainSearhResultCell"); }

void registerIntercityScreens() {
  registerIntercityViewClasses();
  auto& screens = ScreenRegistry::shared();
  screens.add<CityListViewController>(CityListViewController::kClassName);
  screens.add<TrainEnquiryViewController>(TrainEnquiryViewController::kClassName);
  screens.add<TrainSearhResultViewController>(TrainSearhResultViewController::kClassName);
  screens.add<TrainDetailViewController>(TrainDetailViewController::kClassName);
}
