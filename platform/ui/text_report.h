#pragma once
// What a window shows of its texts: the labels that cut their text and the
// texts that run into each other, as the labels would draw now. Asked by
// whoever looks (the headless tour, tests), never on the way to the screen:
// drawing pays nothing for it. Main thread.
#include <string>
#include <vector>

namespace platform::ui {

class Label;
class View;

// Whether the label, drawn in its bounds as they are, leaves out some of its
// text: an ellipsis stands for it, or lines or a line's end fall outside.
bool cutsText(const Label& label);

struct TextFault {
  enum class Kind { Cut, Overlap };
  Kind kind = Kind::Cut;
  // The text at fault, and for an overlap the text it runs into.
  std::string text;
  std::string other;
  // Where, in window points, and why, for a person to read.
  std::string detail;
};

// Looks at every shown label with text under root:
//  - Cut: the label cuts its text (cutsText), or its text reaches past a view that clips it
//    and does not scroll (a scrolling view's edge only hides what a finger
//    can bring in). A label that scrolls its text (an animation runs on it)
//    shows all of it in turn and is not looked at.
//  - Overlap: the texts of two labels of one group meet, where a group is
//    what a table or collection cell, a scrolling strip, or a screen's own
//    view holds (whichever lies nearest around the labels). Lines stacked
//    close, their boxes sharing no more than a sixth of a line, leave their
//    letters apart and are clear.
// A label wholly under an opaque view drawn after it is not shown and not looked at.
std::vector<TextFault> textFaults(const View& root);

// One line per fault: `cut "TEXT": DETAIL` or `overlap "TEXT" / "OTHER": DETAIL`.
std::string describe(const TextFault& fault);

}  // namespace platform::ui
