#include "tests/src/app/support/text_fit.h"

#include <fmt/core.h>

#include <memory>

#include "platform/render/text_layout.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"

namespace hesha::test {

namespace {

using platform::base::Rect;
using platform::render::LineBreak;

// Half a point: frames of computed layouts land between pixels.
constexpr double kSlack = 0.5;

bool shows(const platform::ui::View& view) { return !view.isHidden() && view.alpha() >= 0.01; }

bool within(const Rect& inner, const Rect& outer) {
  return inner.minX() >= outer.minX() - kSlack && inner.maxX() <= outer.maxX() + kSlack &&
         inner.minY() >= outer.minY() - kSlack && inner.maxY() <= outer.maxY() + kSlack;
}

bool truncates(LineBreak mode) {
  return mode == LineBreak::TruncateHead || mode == LineBreak::TruncateTail || mode == LineBreak::TruncateMiddle;
}

std::string describe(const Rect& r) { return fmt::format("({:.1f}, {:.1f}, {:.1f} x {:.1f})", r.x(), r.y(), r.width(), r.height()); }

// What of the label's text does not fit its frame; "" when all of it fits or an ellipsis stands for the rest.
std::string misfit(const platform::ui::Label& label) {
  const Rect bounds = label.bounds();
  const auto shown = label.makeLayout(bounds.width());
  const auto size = shown.size();
  if (size.height > bounds.height() + kSlack)
    return fmt::format("its lines are {:.1f} high in a frame {:.1f} high", size.height, bounds.height());
  if (truncates(label.lineBreakMode())) return "";
  // Without an ellipsis, every line must be shown and none may be wider than the frame.
  const auto font = label.effectiveFont(bounds.width());
  const auto whole = platform::render::measureText(label.text(), font, label.numberOfLines() == 1 ? 0 : bounds.width());
  if (label.numberOfLines() == 1 && whole.width > bounds.width() + kSlack)
    return fmt::format("it is {:.1f} wide in a frame {:.1f} wide", whole.width, bounds.width());
  if (whole.height > size.height + kSlack) return "lines past its last are dropped without an ellipsis";
  return "";
}

void collect(const platform::ui::View& view, Rect clip, std::vector<CutText>& cuts) {
  if (!shows(view)) return;
  const Rect frame = view.convert(view.bounds(), nullptr);
  if (auto* label = dynamic_cast<const platform::ui::Label*>(&view); label && !label->text().empty()) {
    if (!within(frame, clip))
      cuts.push_back({label->text(), "its frame " + describe(frame) + " reaches past " + describe(clip)});
    else if (auto why = misfit(*label); !why.empty())
      cuts.push_back({label->text(), why});
  }
  if (view.clipsToBounds()) clip = clip.intersection(frame);
  for (const auto& sub : view.subviews()) collect(*sub, clip, cuts);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const CutText& cut) { return out << '"' << cut.text << "\": " << cut.why; }

std::vector<CutText> cutTexts(const platform::ui::View& view) {
  // What the view's clipping ancestors and the window leave of it.
  Rect clip{0, 0, 1e9, 1e9};
  if (auto window = view.window()) clip = window->convert(window->bounds(), nullptr);
  for (auto up = view.superview(); up; up = up->superview())
    if (up->clipsToBounds()) clip = clip.intersection(up->convert(up->bounds(), nullptr));
  std::vector<CutText> cuts;
  collect(view, clip, cuts);
  return cuts;
}

::testing::AssertionResult showsTextsWhole(const platform::ui::View& view) {
  const auto cuts = cutTexts(view);
  if (cuts.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << cuts.size() << " cut text(s):";
  for (const auto& cut : cuts) failure << "\n  " << cut;
  return failure;
}

}  // namespace hesha::test
