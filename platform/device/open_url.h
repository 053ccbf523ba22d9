#pragma once
// Opening an address outside the application: a web page in the browser or a
// phone number in the dialler. Only http, https and tel addresses open; a tel
// address keeps only its digits and "+", "*", "#", "-" (a link written as
// "tel://0571-8888 8888" dials "tel:0571-88888888"). Anything else is refused
// and logged by its scheme only, never the whole address (it may carry a
// token). An opened address is recorded and handed to the hook, where the
// desktop window shows it briefly.
//
// Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::device {

bool canOpenURL(std::string_view url);
// True when the address was opened.
bool openURL(std::string_view url);

class URLOpener {
 public:
  // The address as it would be opened (a tel address cleaned), or nothing when refused.
  static std::optional<std::string> accepted(std::string_view url);
  // What was opened, in order, as it was opened.
  static const std::vector<std::string>& opened();
  using Hook = std::function<void(const std::string& url)>;
  static void setHook(Hook hook);
  // Forgets what was opened and the hook.
  static void reset();
};

}  // namespace platform::device
