/*
 * Gives the shown text and the edited text the same side insets, so the text does not move when
 * editing starts.
 */
#include "src/Utility/Customm/Widgets/MYTextField.h"

using platform::base::Rect;

Rect MYTextField::textRectForBounds(const Rect& bounds) const { return bounds.inset({0, 5, 0, 5}); }

Rect MYTextField::editingRectForBounds(const Rect& bounds) const { return bounds.inset({0, 5, 0, 5}); }
