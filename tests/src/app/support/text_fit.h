#pragma once
// Texts a user sees cut: a label whose laid-out text is wider or taller than
// its frame and is not shortened with an ellipsis, or a label that reaches
// past a view that clips it (a cell, a scroll view) or past the window.
// Hidden and transparent views, and empty labels, are not looked at.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace platform::ui {
class View;
}

namespace hesha::test {

struct CutText {
  std::string text;
  std::string why;
};
std::ostream& operator<<(std::ostream& out, const CutText& cut);

// The cut texts in view's tree (view in a window).
std::vector<CutText> cutTexts(const platform::ui::View& view);
// Success when view's tree shows no cut text; else the failure names each.
::testing::AssertionResult showsTextsWhole(const platform::ui::View& view);

}  // namespace hesha::test
