#pragma once
// The height of a label that may wrap, as the place card and the details
// popup size theirs: one line of the text in its font (h1), the text wrapped
// by characters within width and at most maxHeight (h2), lines = h2 / h1
// rounded up; h1 × lines when that is more than one line, else h1.
#include <string>

#include "platform/render/font.h"

namespace mapui {

double wrappedLabelHeight(const std::string& text, const platform::render::Font& font, double width, double maxHeight);

}  // namespace mapui
