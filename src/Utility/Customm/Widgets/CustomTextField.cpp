/*
 * Shown and editing text use the same 5 pt side inset, so the text does not shift when editing
 * starts.
 */
#include "src/Utility/Customm/Widgets/CustomTextField.h"

using platform::base::Rect;

Rect CustomTextField::textRectForBounds(const Rect& bounds) const { return bounds.inset({0, 5, 0, 5}); }

Rect CustomTextField::editingRectForBounds(const Rect& bounds) const { return bounds.inset({0, 5, 0, 5}); }
