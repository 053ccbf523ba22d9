/*
 * Holds the application-state provider and the icon badge as process-wide values; applicationState
 * falls back to Active while no provider is set.
 */
#include "platform/device/application_state.h"

namespace platform::device {

namespace {
ApplicationStateProvider& provider() {
  static ApplicationStateProvider p;
  return p;
}
int gBadge = 0;
}  // namespace

void setApplicationStateProvider(ApplicationStateProvider p) { provider() = std::move(p); }

ApplicationState applicationState() { return provider() ? provider()() : ApplicationState::Active; }

const char* applicationStateName(ApplicationState state) {
  switch (state) {
    case ApplicationState::Active:
      return "active";
    case ApplicationState::Inactive:
      return "inactive";
    case ApplicationState::Background:
      return "background";
  }
  return "active";
}

int iconBadgeNumber() { return gBadge; }
// Negative numbers are stored as 0, which shows no badge.
void setIconBadgeNumber(int number) { gBadge = number < 0 ? 0 : number; }

}  // namespace platform::device
