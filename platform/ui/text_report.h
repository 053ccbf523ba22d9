#pragma once
// What a window shows of its texts: the texts cut short, the texts that run
// into each other and the notes laid over texts, as they would draw now.
// Asked by whoever looks (the headless tour, tests), never on the way to the
// screen: drawing pays nothing for it. Main thread.
#include <string>
#include <vector>

namespace platform::ui {

class Label;
class View;
struct DrawnText;

// Whether the label, drawn in its bounds as they are, leaves out some of its
// text: an ellipsis stands for it, lines or a line's end fall outside, or
// letters reach past its top or bottom edge (a descender below a label
// lower than its line), where they are clipped away.
bool cutsText(const Label& label);
// The same for a text a control draws itself, within its room.
bool cutsText(const DrawnText& text);

struct TextFault {
  enum class Kind { Cut, Overlap, Covered };
  Kind kind = Kind::Cut;
  // The text at fault; for an overlap the text it runs into, for a text
  // covered the note (or toast) over it.
  std::string text;
  std::string other;
  // Where, in window points, and why, for a person to read.
  std::string detail;
};

// Looks at every shown text under root: labels, the text or placeholder of
// text fields, the titles of tab-bar items and of segmented controls, and
// notes (text-only progress overlays, toasts):
//  - Cut: the text is cut (cutsText), or it reaches past a view that clips
//    it and does not scroll (a scrolling view's edge only hides what a
//    finger can bring in). A label that scrolls its text (an animation runs
//    on it) shows all of it in turn and is not looked at, nor is the text
//    of a field being typed into, which keeps its end in sight.
//  - Overlap: two texts of one group meet, where a group is what a table or
//    collection cell, a scrolling strip, or a screen's own view holds
//    (whichever lies nearest around the texts). Lines stacked close, their
//    boxes sharing no more than a sixth of a line, leave their letters apart
//    and are clear.
//  - Covered: a note's box lies over a text of any group (a row, a header,
//    a control's title), which cannot be read while the note shows.
// A text wholly under an opaque view drawn after it is not shown and not looked at.
std::vector<TextFault> textFaults(const View& root);

// One line per fault: `cut "TEXT": DETAIL`, `overlap "TEXT" / "OTHER": DETAIL`
// or `covered "TEXT" by "NOTE": DETAIL`.
std::string describe(const TextFault& fault);

}  // namespace platform::ui
