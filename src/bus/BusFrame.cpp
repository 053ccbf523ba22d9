/*
 * Keeps the installed frame in one function-local shared pointer, made on first use as a
 * do-nothing frame, which setBusFrame swaps.
 */
#include "src/bus/BusFrame.h"

namespace {

std::shared_ptr<BusFrame>& installed() {
  static std::shared_ptr<BusFrame> frame = std::make_shared<BusFrame>();
  return frame;
}

}  // namespace

BusFrame& busFrame() { return *installed(); }

std::shared_ptr<BusFrame> setBusFrame(std::shared_ptr<BusFrame> frame) {
  auto previous = installed();
  installed() = frame ? std::move(frame) : std::make_shared<BusFrame>();
  return previous;
}
