#pragma once
// Pictures of view trees. A view tree is drawn in order: each view's
// background (with its corner radius), its own draw(), its subviews (clipped
// when it masks to its bounds), then its border; hidden views are skipped,
// alpha below 1 composes the view and its subviews as a group, and the
// transform scales and moves each subview about its centre. What is drawn is
// what is on screen now: animated values where animations run. Pending
// layout is done first. Main thread only.
#include <memory>

namespace platform::render {
class Canvas;
class Image;
}  // namespace platform::render

namespace platform::ui {

class View;

// The view and its subtree in an image of the view's bounds size (its own
// position and transform are left out); scale 0 means the screen's scale.
std::shared_ptr<platform::render::Image> snapshot(View& view, double scale = 0);
// Draws the view's content and subtree in its own bounds' coordinates.
void drawHierarchy(View& view, platform::render::Canvas& canvas);

}  // namespace platform::ui
