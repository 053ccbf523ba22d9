#pragma once
// Background queues: work that must not block the main loop. Each queue runs
// its tasks one after another on a worker thread of its own; results go back
// with postMain(). Pictures from outside have their own queue, so that a slow
// or hostile one never holds up the map's tiles, overlays and offline maps.
#include <functional>

namespace platform::base {

// The map's queue: tiles, overlays, offline maps, package files.
void dispatchBackground(std::function<void()> fn);
// The queue of pictures that come from outside (avatars, shared pictures,
// web pages): their decodes only. One worker is enough: decodes are bounded
// in time, one at a time keeps their passing memory to one decode's, and a
// left page's decodes are told to stop or never start, so they do not hold
// the next page's.
void dispatchPictures(std::function<void()> fn);
// Waits until every task queued so far on either queue has run (tests and shutdown).
void drainBackground();

}  // namespace platform::base
