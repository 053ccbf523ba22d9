#pragma once
// What the bus screen tests read off what is drawn: the labels under a view,
// and where a short note stands.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_hud.h"

namespace hesha::test {

// Every label under a view that shows a text, outermost first.
inline void labelsUnder(const platform::ui::View& view, std::vector<std::shared_ptr<platform::ui::Label>>& found) {
  for (const auto& sub : view.subviews()) {
    auto label = std::dynamic_pointer_cast<platform::ui::Label>(sub);
    if (label && !label->text().empty()) found.push_back(label);
    labelsUnder(*sub, found);
  }
}

// The box of the short note with that text showing over host, in to's
// coordinates; nothing when none shows.
inline std::optional<platform::base::Rect> noteBox(const platform::ui::View& host, const platform::ui::View& to,
                                                   const std::string& text) {
  for (const auto& note : platform::ui::ProgressHUD::visibleHUDs(host))
    if (note->labelText() == text) return note->convert(note->boxFrame(), &to);
  return std::nullopt;
}

}  // namespace hesha::test
