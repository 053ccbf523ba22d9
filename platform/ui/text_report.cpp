#include "platform/ui/text_report.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/drawn_text.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

namespace platform::ui {

namespace {

using platform::base::Point;
using platform::base::Rect;
using platform::render::TextLayout;

// Frames of computed layouts land between pixels.
constexpr double kSlack = 0.5;
// Letters are looked at in pixels at the screen's density; a row of them
// past an edge by less than half a pixel is lost to rounding, not to the edge.
constexpr double kInkScale = 2;
constexpr double kInkSlack = 0.5 / kInkScale;
// Letters looked at within this many pixels at most (a label the size of a
// large screen); a larger text is judged by its line boxes alone.
constexpr double kMostInkPixels = 4096.0 * 4096.0;

std::string describeRect(const Rect& r) {
  return fmt::format("({:.1f}, {:.1f}, {:.1f} x {:.1f})", r.x(), r.y(), r.width(), r.height());
}

bool shownSelf(const View& view) { return !view.isHidden() && view.alpha() >= 0.01; }

// How far the letters of layout, drawn with its top-left at origin, reach
// past room's top or bottom edge, in points (0: not at all). A line's box
// holds its letters, so text whose lines lie within the room keeps them all;
// otherwise (a label lower than its line, as many are) the letters are
// drawn and looked at: a Latin descender reaches further down than a
// Chinese character, and a capital less far up than the line's box.
double lettersPast(const TextLayout& layout, Point origin, const Rect& room) {
  const auto size = layout.size();
  const int lines = layout.lineCount();
  if (size.height <= 0 || lines <= 0) return 0;
  if (origin.y >= room.minY() - kSlack && origin.y + size.height <= room.maxY() + kSlack) return 0;
  // Letters reach at most about a line beyond the lines' boxes.
  const double margin = size.height / lines;
  const double top = std::min(origin.y, room.minY()) - margin;
  const double bottom = std::max(origin.y + size.height, room.maxY()) + margin;
  const double left = std::min(origin.x, room.minX()) - margin;
  const double right = std::max(origin.x + size.width, room.maxX()) + margin;
  const double pixels = (right - left) * (bottom - top) * kInkScale * kInkScale;
  if (!(pixels > 0) || pixels > kMostInkPixels)
    return std::max(room.minY() - origin.y, origin.y + size.height - room.maxY());
  const int width = int(std::ceil((right - left) * kInkScale));
  const int height = int(std::ceil((bottom - top) * kInkScale));
  auto image = platform::render::Image::create(width, height, kInkScale);
  {
    platform::render::Canvas canvas(image);
    layout.draw(canvas, {origin.x - left, origin.y - top});
  }
  const std::uint32_t* data = image->data();
  const size_t stride = size_t(image->stride()) / 4;
  auto alphaAt = [&](int x, int y) { return data[size_t(y) * stride + size_t(x)] >> 24; };
  // A letter's edge shades pixels: what counts is what is at least half as
  // dark as the letters' cores (the text's own colour may be faint).
  std::uint32_t darkest = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) darkest = std::max(darkest, alphaAt(x, y));
  if (darkest == 0) return 0;
  double past = 0;
  for (int y = 0; y < height; ++y) {
    const double rowTop = top + y / kInkScale, rowBottom = rowTop + 1 / kInkScale;
    const double beyond = std::max(room.minY() - rowTop, rowBottom - room.maxY());
    if (beyond <= kInkSlack + 1 / kInkScale) continue;
    for (int x = 0; x < width; ++x)
      if (alphaAt(x, y) * 2 >= darkest) {
        past = std::max(past, beyond - 1 / kInkScale);
        break;
      }
  }
  return past;
}

// Why a text laid out as drawn (drawn, at origin) is cut in room, where
// whole is the same text laid out without shortening, wrapped as it is
// drawn; nothing when it shows whole.
std::optional<std::string> cutIn(const TextLayout& drawn, const TextLayout& whole, int lines, Point origin,
                                 const Rect& room) {
  const auto shown = drawn.size();
  const auto all = whole.size();
  if (lines != 0 && whole.lineCount() > lines)
    return fmt::format("{} lines of text, {} shown", whole.lineCount(), lines);
  if (shown.width > room.width() + kSlack || all.width > room.width() + kSlack)
    return fmt::format("{:.1f} points of text in {:.1f}", std::max(shown.width, all.width), room.width());
  if (all.height > shown.height + kSlack) return fmt::format("{} of {} lines shown", drawn.lineCount(), whole.lineCount());
  if (const double past = lettersPast(drawn, origin, room); past > 0)
    return fmt::format("letters drawn {:.1f} points past its top or bottom", past);
  return std::nullopt;
}

std::optional<std::string> cutOf(const Label& label) {
  if (label.text().empty()) return std::nullopt;
  const Rect bounds = label.bounds();
  const auto drawn = label.makeLayout(bounds.width());
  // The whole text, laid out without shortening and wrapped as the label
  // wraps (a one-line label not at all).
  using platform::render::LineBreak;
  const int lines = label.numberOfLines();
  const LineBreak wrap = label.lineBreakMode() == LineBreak::CharWrap ? LineBreak::CharWrap : LineBreak::WordWrap;
  TextLayout whole(label.text(), label.effectiveFont(bounds.width()), label.textColor(),
                   lines == 1 ? 0 : bounds.width(), 0, label.textAlignment(), wrap);
  if (!label.textSpans().empty()) whole.setSpans(label.textSpans());
  return cutIn(drawn, whole, lines, label.textRectForBounds(bounds, lines).origin, bounds);
}

std::optional<std::string> cutOf(const DrawnText& text) {
  if (text.text.empty()) return std::nullopt;
  const TextLayout whole(text.text, text.font, platform::base::Color::black());
  return cutIn(text.layout, whole, 1, text.origin, text.room);
}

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

// A drawn text's box, in window points: its lines as laid out across its
// room's width, placed there by their alignment.
Rect textBox(const View& view, const DrawnText& text) {
  const auto size = text.layout.size();
  const double width = std::min(size.width, text.room.width());
  const double spare = text.room.width() - width;
  double x = text.room.x();
  if (text.alignment == platform::render::TextAlignment::Center) x += spare / 2;
  if (text.alignment == platform::render::TextAlignment::Right) x += spare;
  return view.convert(Rect{x, text.origin.y, width, size.height}, nullptr);
}

bool isGroup(const View& view) {
  return dynamic_cast<const TableViewCell*>(&view) || dynamic_cast<const CollectionViewCell*>(&view) ||
         dynamic_cast<const ScrollView*>(&view) || view.viewController();
}

struct Walk {
  // A text that shows: what it says, its box in window points, the frame it
  // must keep within, its lines and its place in the drawing order.
  struct Text {
    const View* view = nullptr;
    std::string text;
    Rect box, frame;
    int lines = 1;
    size_t order = 0;
  };
  std::vector<Text> texts;
  std::vector<TextFault> faults;
  // Views that paint their whole frame, in drawing order (the walk's order):
  // a text wholly under a view drawn after it (a form's next page laid over
  // the last) is not shown.
  std::vector<std::pair<size_t, Rect>> covers;
  // Texts found cut, by their place in texts, with why.
  std::vector<std::pair<size_t, std::string>> cuts;
  // Per group, its texts (places in texts) in drawing order.
  std::map<const View*, std::vector<size_t>> groups;
  // Notes shown: the overlay, its box and its text.
  struct Note {
    const ProgressHUD* hud = nullptr;
    Rect box;
    std::string text;
  };
  std::vector<Note> notes;
  size_t drawn = 0;

  void add(const View& view, std::string text, const Rect& box, const Rect& frame, int lines, const View* group,
           const Rect& clip, std::optional<std::string> cut) {
    texts.push_back({&view, std::move(text), box, frame, std::max(1, lines), drawn});
    const size_t at = texts.size() - 1;
    if (cut)
      cuts.emplace_back(at, fmt::format("{} in its frame {}", *cut, describeRect(frame)));
    else if (!within(box, clip))
      cuts.emplace_back(at, fmt::format("drawn at {}, past a view that clips it at {}", describeRect(box),
                                        describeRect(clip)));
    groups[group].push_back(at);
  }

  void addDrawn(const View& view, const DrawnText& text, const View* group, const Rect& clip) {
    add(view, text.text, textBox(view, text), view.convert(text.room, nullptr), text.layout.lineCount(), group, clip,
        cutOf(text));
  }

  // seen: where a text shows whole to be looked at at all (the root's area,
  // within every scrolling view around it: a text outside it lies on a
  // screen slid away or on a row scrolled off, which a finger brings in).
  // clip: what the views around it that clip and do not scroll leave of it.
  void visit(const View& view, const Rect& seen, const Rect& clip, const View* group) {
    if (!shownSelf(view)) return;
    const Rect frame = view.convert(view.bounds(), nullptr);
    ++drawn;
    if (view.backgroundColor().a >= 0.99 && view.alpha() >= 0.99) covers.emplace_back(drawn, frame.intersection(clip));
    // A view with no area draws nothing of its text.
    if (within(frame, seen) && !frame.isEmpty()) look(view, frame, clip, group);
    Rect innerSeen = seen, innerClip = clip;
    if (dynamic_cast<const ScrollView*>(&view))
      innerSeen = seen.intersection(frame).intersection(clip);
    else if (view.clipsToBounds())
      innerClip = clip.intersection(frame);
    const View* innerGroup = isGroup(view) ? &view : group;
    for (const auto& sub : view.subviews()) visit(*sub, innerSeen, innerClip, innerGroup);
  }

  void look(const View& view, const Rect& frame, const Rect& clip, const View* group) {
    if (auto* label = dynamic_cast<const Label*>(&view)) {
      if (label->text().empty() || animated(*label)) return;
      add(view, label->text(), textBox(*label), frame,
          label->makeLayout(label->bounds().width()).lineCount(), group, clip, cutOf(*label));
    } else if (auto* field = dynamic_cast<const TextField*>(&view)) {
      if (field->isEditing() && !field->text().empty()) return;
      if (auto text = field->drawnText()) addDrawn(view, *text, group, clip);
    } else if (auto* tab = dynamic_cast<const TabBarButton*>(&view)) {
      if (auto title = tab->drawnTitle()) addDrawn(view, *title, group, clip);
    } else if (auto* segments = dynamic_cast<const SegmentedControl*>(&view)) {
      for (int i = 0; i < segments->numberOfSegments(); ++i)
        if (!segments->titleForSegment(i).empty()) addDrawn(view, segments->drawnTitle(i), group, clip);
    } else if (auto* hud = dynamic_cast<const ProgressHUD*>(&view)) {
      if (hud->mode() == ProgressHUDMode::Text && !hud->labelText().empty())
        notes.push_back({hud, hud->convert(hud->boxFrame(), nullptr), hud->labelText()});
    }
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

  bool covered(const Text& text, const Rect& area) const {
    for (const auto& [when, cover] : covers)
      if (when > text.order && within(area, cover)) return true;
    return false;
  }

  void findFaults() {
    for (auto& [at, why] : cuts)
      if (!covered(texts[at], texts[at].frame)) faults.push_back({TextFault::Kind::Cut, texts[at].text, {}, why});
    std::vector<bool> hidden(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) hidden[i] = covered(texts[i], texts[i].box);
    for (const auto& [group, members] : groups)
      for (size_t i = 0; i < members.size(); ++i)
        for (size_t j = i + 1; j < members.size(); ++j) {
          const Text& a = texts[members[i]];
          const Text& b = texts[members[j]];
          if (hidden[members[i]] || hidden[members[j]]) continue;
          // Touching edges count as clear.
          if (!a.box.inset({kSlack, kSlack, kSlack, kSlack}).intersects(b.box)) continue;
          // Lines stacked close: a line's box is taller than its letters, so
          // boxes that share a sixth of the shorter line leave the letters apart.
          const double shared = std::min(a.box.maxY(), b.box.maxY()) - std::max(a.box.minY(), b.box.minY());
          if (shared <= std::min(a.box.height() / a.lines, b.box.height() / b.lines) / 6) continue;
          faults.push_back({TextFault::Kind::Overlap, a.text, b.text,
                            fmt::format("drawn at {} and {}", describeRect(a.box), describeRect(b.box))});
        }
    // A note lies over whatever it meets, of any group: what it covers cannot be read while it shows.
    for (const auto& note : notes)
      for (size_t i = 0; i < texts.size(); ++i) {
        const Text& text = texts[i];
        if (hidden[i] || text.view == note.hud || text.view->isDescendantOf(note.hud)) continue;
        if (!note.box.inset({kSlack, kSlack, kSlack, kSlack}).intersects(text.box)) continue;
        faults.push_back({TextFault::Kind::Covered, text.text, note.text,
                          fmt::format("drawn at {}, the note at {}", describeRect(text.box), describeRect(note.box))});
      }
  }
};

}  // namespace

bool cutsText(const Label& label) { return cutOf(label).has_value(); }

bool cutsText(const DrawnText& text) { return cutOf(text).has_value(); }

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
  // One line per fault: a text's own line breaks are written as \n.
  auto oneLine = [](std::string text) {
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.replace(at, 1, "\\n");
    return text;
  };
  const std::string text = oneLine(fault.text), other = oneLine(fault.other);
  switch (fault.kind) {
    case TextFault::Kind::Cut: return fmt::format("cut \"{}\": {}", text, fault.detail);
    case TextFault::Kind::Overlap: return fmt::format("overlap \"{}\" / \"{}\": {}", text, other, fault.detail);
    case TextFault::Kind::Covered: return fmt::format("covered \"{}\" by \"{}\": {}", text, other, fault.detail);
  }
  return {};
}

}  // namespace platform::ui
