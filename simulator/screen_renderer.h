#pragma once
// Pictures of the app's screens without a display: a screen class from the
// screen registry (shown in a navigation controller, as the app shows it) or
// an interface file resources/ui/NAME.json (its outlets and actions bound to
// stand-ins, so any file loads on its own), drawn in a window of a phone's
// size. Time runs on a virtual clock long enough for the appearance and any
// opening animations to finish. Main thread only.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/geometry.h"

namespace platform::render {
class Image;
}

namespace simulator {

struct RenderOptions {
  platform::base::Size screen{320, 568};
  double scale = 2;
  // Seconds the clock runs after the screen is shown.
  double settle = 1.0;
};

struct RenderResult {
  std::shared_ptr<platform::render::Image> image;
  // What the picture shows: "screen" or "interface file"; empty on failure.
  std::string source;
  std::string error;
  bool ok() const { return image != nullptr; }
};

// A registered screen class of that name, else the interface file of that name.
RenderResult renderScreen(const std::string& name, const RenderOptions& options = {});

}  // namespace simulator
