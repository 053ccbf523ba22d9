#pragma once
// A background queue: work that must not block the main loop. Tasks run one
// after another on one worker thread; results go back with postMain().
#include <functional>

namespace platform::base {

void dispatchBackground(std::function<void()> fn);
// Waits until every task queued so far has run (tests and shutdown).
void drainBackground();

}  // namespace platform::base
