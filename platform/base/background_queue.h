#pragma once
// Background queues: work that must not block the main loop. The map's queue
// runs its tasks one after another on a worker thread of its own; results go
// back with postMain(). Pictures from outside have their own queue, so that a
// slow or hostile one never holds up the map's tiles, overlays and offline maps.
#include <functional>

namespace platform::base {

// The map's queue: tiles, overlays, offline maps, package files.
void dispatchBackground(std::function<void()> fn);
// The queue of pictures that come from outside (avatars, shared pictures,
// web pages): their decodes only. Decodes are bounded in time, and a left
// page's are told to stop or never start; still, one at its bound would hold
// every other behind it. So the queue is fair between groups (a page's
// pictures, or the avatars): each group's pictures run one at a time, in
// order, and a free worker takes from the next group in turn that has none
// running. With kPictureWorkers workers, a slow or hostile picture holds its
// own group alone: another page's pictures go on on the other worker. At
// most two decodes at once: passing memory is two decodes' grants.
inline constexpr int kPictureWorkers = 2;
void dispatchPictures(const void* group, std::function<void()> fn);
// In a group of its own (none).
void dispatchPictures(std::function<void()> fn);
// Waits until every task queued so far on either queue has run (tests and shutdown).
void drainBackground();

}  // namespace platform::base
