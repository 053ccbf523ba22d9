#pragma once
// Whether the texts a user sees show as they should. Per label: its whole
// text (every character, never shortened), or its text as drawn inside it,
// shortened only with an ellipsis. Per view tree: no label's text is cut (not
// drawn inside its label, or reaching past a view that clips it or past the
// window). And whether a view lies inside another. Each failure names the
// text and the sizes. Frames of computed layouts land between pixels: every
// check allows half a point.
#include <gtest/gtest.h>

#include "platform/base/geometry.h"

namespace platform::ui {
class Label;
class View;
}  // namespace platform::ui

namespace hesha::test {

// Every character shows: wrapped as the label wraps (a one-line label not at
// all), in the font it draws with, within its lines and its bounds.
::testing::AssertionResult showsWhole(const platform::ui::Label& label);
// Every character shows on one unwrapped line, whatever lines the label allows.
::testing::AssertionResult showsWholeOnOneLine(const platform::ui::Label& label);
// The text as the label draws it stays within its bounds, and is shortened
// only where an ellipsis says so: a label without one shows its whole text.
::testing::AssertionResult drawnInside(const platform::ui::Label& label);
// No label in view's tree (view in a window) has a text drawn outside it or
// reaching past a view that clips it or past the window. Hidden and
// transparent views, and empty labels, are not looked at.
::testing::AssertionResult showsNoCutText(const platform::ui::View& view);
// view's bounds lie within outer's.
::testing::AssertionResult liesWithin(const platform::ui::View& view, const platform::ui::View& outer);
// view's bounds lie within an area given in window points (a box a picture
// draws, say).
::testing::AssertionResult liesWithin(const platform::ui::View& view, const platform::base::Rect& area);
// The label's text, where the label draws it, meets nothing of other's bounds.
::testing::AssertionResult textClearOf(const platform::ui::Label& label, const platform::ui::View& other);

}  // namespace hesha::test
