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
// every other behind it. So there are kPictureWorkers workers, and the queue
// is fair between groups (a page's pictures, or the avatars): a worker takes
// from the next group in turn that has none of its own running, and only
// when there is none such, from a group already running. A slow picture then
// holds its own group, never the next page's for more than the decode a
// worker is in. Two decodes at once: passing memory is two decodes' grants.
inline constexpr int kPictureWorkers = 2;
void dispatchPictures(const void* group, std::function<void()> fn);
// In a group of its own (none).
void dispatchPictures(std::function<void()> fn);
// Waits until every task queued so far on either queue has run (tests and shutdown).
void drainBackground();

}  // namespace platform::base
