#include "platform/ui/text_report.h"

#include <fmt/core.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/view.h"

namespace platform::ui {

namespace {

using platform::base::Rect;

// Frames of computed layouts land between pixels.
constexpr double kSlack = 0.5;

std::string describeRect(const Rect& r) {
  return fmt::format("({:.1f}, {:.1f}, {:.1f} x {:.1f})", r.x(), r.y(), r.width(), r.height());
}

// A line's box is taller than its letters: a label a little lower than the
// box (up to a third of a line) still shows every letter whole.
bool fits(const platform::base::Size& size, int lines, const platform::base::Size& room) {
  const double leading = lines > 0 ? size.height / lines / 3 : 0;
  return size.width <= room.width + kSlack && size.height <= room.height + std::max(kSlack, leading);
}

bool shownSelf(const View& view) { return !view.isHidden() && view.alpha() >= 0.01; }

// The text's own box within the label, in window points: as wide as it is
// laid out (no wider than the label), placed by the alignment, in the middle
// of the label's height as the label draws it.
Rect textBox(const Label& label) {
  const Rect bounds = label.bounds();
  const auto size = label.makeLayout(bounds.width()).size();
  const double width = std::min(size.width, bounds.width());
  const double height = std::min(size.height, bounds.height());
  const double spare = std::max(0.0, bounds.width() - width);
  double x = bounds.x();
  if (label.textAlignment() == platform::render::TextAlignment::Center) x += spare / 2;
  if (label.textAlignment() == platform::render::TextAlignment::Right) x += spare;
  return label.convert(Rect{x, bounds.y() + (bounds.height() - height) / 2, width, height}, nullptr);
}

bool isGroup(const View& view) {
  return dynamic_cast<const TableViewCell*>(&view) || dynamic_cast<const CollectionViewCell*>(&view) ||
         dynamic_cast<const ScrollView*>(&view) || view.viewController();
}

struct Walk {
  std::vector<TextFault> faults;
  // Views that paint their whole frame, in drawing order (the walk's order),
  // and the labels seen, each with its place in that order: a label wholly
  // under a view drawn after it (a form's next page laid over the last) is
  // not shown.
  std::vector<std::pair<size_t, Rect>> covers;
  std::map<const Label*, size_t> order;
  std::vector<std::pair<const Label*, TextFault>> cuts;
  size_t drawn = 0;
  // Per group, the labels' texts and boxes in drawing order.
  std::map<const View*, std::vector<std::pair<const Label*, Rect>>> groups;

  // seen: where a label shows whole to be looked at at all (the root's area,
  // within every scrolling view around it: a label outside it lies on a
  // screen slid away or on a row scrolled off, which a finger brings in).
  // clip: what the views around it that clip and do not scroll leave of it.
  void visit(const View& view, const Rect& seen, const Rect& clip, const View* group) {
    if (!shownSelf(view)) return;
    const Rect frame = view.convert(view.bounds(), nullptr);
    ++drawn;
    if (view.backgroundColor().a >= 0.99 && view.alpha() >= 0.99) covers.emplace_back(drawn, frame.intersection(clip));
    if (auto* label = dynamic_cast<const Label*>(&view);
        label && !label->text().empty() && !animated(*label) && within(frame, seen)) {
      const Rect box = textBox(*label);
      order[label] = drawn;
      if (cutsText(*label))
        cuts.push_back(
            {label,
             {TextFault::Kind::Cut, label->text(), {}, fmt::format("cut short in its frame {}", describeRect(frame))}});
      else if (!within(box, clip))
        cuts.push_back(
            {label,
             {TextFault::Kind::Cut,
              label->text(),
              {},
              fmt::format("drawn at {}, past a view that clips it at {}", describeRect(box), describeRect(clip))}});
      groups[group].emplace_back(label, box);
    }
    Rect innerSeen = seen, innerClip = clip;
    if (dynamic_cast<const ScrollView*>(&view))
      innerSeen = seen.intersection(frame).intersection(clip);
    else if (view.clipsToBounds())
      innerClip = clip.intersection(frame);
    const View* innerGroup = isGroup(view) ? &view : group;
    for (const auto& sub : view.subviews()) visit(*sub, innerSeen, innerClip, innerGroup);
  }

  static bool animated(const Label& label) {
    for (const View* v = &label; v; v = v->superview().get())
      if (!v->animationKeys().empty()) return true;
    return false;
  }

  static bool within(const Rect& inner, const Rect& outer) {
    return inner.minX() >= outer.minX() - kSlack && inner.maxX() <= outer.maxX() + kSlack &&
           inner.minY() >= outer.minY() - kSlack && inner.maxY() <= outer.maxY() + kSlack;
  }

  static double lineHeight(const std::pair<const Label*, Rect>& label) {
    const int lines = label.first->makeLayout(label.first->bounds().width()).lineCount();
    return label.second.height() / std::max(1, lines);
  }

  bool covered(const Label* label, const Rect& box) const {
    const size_t at = order.at(label);
    for (const auto& [when, area] : covers)
      if (when > at && within(box, area)) return true;
    return false;
  }

  void findFaults() {
    for (auto& [label, fault] : cuts)
      if (!covered(label, label->convert(label->bounds(), nullptr))) faults.push_back(std::move(fault));
    for (auto& [group, labels] : groups)
      std::erase_if(labels, [&](const auto& label) { return covered(label.first, label.second); });
    for (const auto& [group, labels] : groups)
      for (size_t i = 0; i < labels.size(); ++i)
        for (size_t j = i + 1; j < labels.size(); ++j) {
          const Rect& a = labels[i].second;
          const Rect& b = labels[j].second;
          // Touching edges count as clear.
          if (!a.inset({kSlack, kSlack, kSlack, kSlack}).intersects(b)) continue;
          // Lines stacked close: a line's box is taller than its letters, so
          // boxes that share a sixth of the shorter line leave the letters apart.
          const double shared = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
          if (shared <= std::min(lineHeight(labels[i]), lineHeight(labels[j])) / 6) continue;
          faults.push_back({TextFault::Kind::Overlap, labels[i].first->text(), labels[j].first->text(),
                            fmt::format("drawn at {} and {}", describeRect(a), describeRect(b))});
        }
  }
};

}  // namespace

bool cutsText(const Label& label) {
  if (label.text().empty()) return false;
  const Rect bounds = label.bounds();
  // What the label draws must lie within it: the rest is clipped away.
  const auto drawn = label.makeLayout(bounds.width());
  if (!fits(drawn.size(), drawn.lineCount(), bounds.size)) return true;
  // And it must be the whole text: laid out without shortening, wrapped as
  // the label wraps (a one-line label not at all), it needs no more lines
  // and no more room than the label has.
  using platform::render::LineBreak;
  const int lines = label.numberOfLines();
  const LineBreak wrap = label.lineBreakMode() == LineBreak::CharWrap ? LineBreak::CharWrap : LineBreak::WordWrap;
  platform::render::TextLayout whole(label.text(), label.effectiveFont(bounds.width()), label.textColor(),
                                     lines == 1 ? 0 : bounds.width(), 0, label.textAlignment(), wrap);
  if (!label.textSpans().empty()) whole.setSpans(label.textSpans());
  return (lines != 0 && whole.lineCount() > lines) || !fits(whole.size(), whole.lineCount(), bounds.size);
}

std::vector<TextFault> textFaults(const View& root) {
  Walk walk;
  Rect clip{-1e9, -1e9, 2e9, 2e9};
  for (auto up = root.superview(); up; up = up->superview())
    if (up->clipsToBounds() && !dynamic_cast<const ScrollView*>(up.get()))
      clip = clip.intersection(up->convert(up->bounds(), nullptr));
  Rect seen = root.convert(root.bounds(), nullptr);
  for (auto up = root.superview(); up; up = up->superview())
    if (dynamic_cast<const ScrollView*>(up.get())) seen = seen.intersection(up->convert(up->bounds(), nullptr));
  walk.visit(root, seen, clip, &root);
  walk.findFaults();
  return std::move(walk.faults);
}

std::string describe(const TextFault& fault) {
  if (fault.kind == TextFault::Kind::Cut) return fmt::format("cut \"{}\": {}", fault.text, fault.detail);
  return fmt::format("overlap \"{}\" / \"{}\": {}", fault.text, fault.other, fault.detail);
}

}  // namespace platform::ui
