#pragma once
// What the device services need to know of the application: whether it is in
// front. The toolkit owns the application and its state; it plugs a provider
// in here, so that push messages and notifications can tell active, inactive
// and background apart. Without a provider the application counts as active.
//
// The icon badge lives here too: push messages and local notifications both
// set it. Main thread only.
#include <functional>

namespace platform::device {

enum class ApplicationState { Active, Inactive, Background };

using ApplicationStateProvider = std::function<ApplicationState()>;

// An empty provider goes back to "always active".
void setApplicationStateProvider(ApplicationStateProvider provider);
ApplicationState applicationState();
const char* applicationStateName(ApplicationState state);

// The number on the application's icon; 0 shows none.
int iconBadgeNumber();
void setIconBadgeNumber(int number);

}  // namespace platform::device
