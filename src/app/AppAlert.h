#pragma once
// The start-up's modal questions: an alert over the key window whose title,
// message and button texts are localisation keys (a text that is no key
// shows as it is). The first button is the cancel button, index 0; the
// handler gets the index of the button pressed. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class AlertView;
}

class AppAlert {
 public:
  static std::shared_ptr<platform::ui::AlertView> show(const std::string& title, const std::string& message,
                                                       const std::vector<std::string>& buttons, int tag = 0,
                                                       std::function<void(int buttonIndex)> handler = {});
};
