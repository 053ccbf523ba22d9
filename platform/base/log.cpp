/*
 * Hands every message to an optional sink, then writes those at or above the level to standard
 * error under a mutex. The starting level comes from HESHA_LOG: "debug", "error", or info
 * otherwise.
 */
#include "platform/base/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform::base {
namespace {
std::atomic<int> gLevel{[] {
  const char* env = std::getenv("HESHA_LOG");
  if (env && std::string_view(env) == "debug") return 0;
  if (env && std::string_view(env) == "error") return 3;
  return 1;
}()};
std::atomic<void (*)(LogLevel, std::string_view)> gSink{nullptr};
std::mutex gMutex;
}  // namespace

void setLogLevel(LogLevel minimum) { gLevel = static_cast<int>(minimum); }
void setLogSink(void (*sink)(LogLevel, std::string_view)) { gSink = sink; }

void logMessage(LogLevel level, std::string_view text) {
  if (auto sink = gSink.load()) sink(level, text);
  // The sink also sees messages below the level; only the stderr line is filtered.
  if (static_cast<int>(level) < gLevel) return;
  static const char* names[] = {"debug", "info", "warning", "error"};
  std::lock_guard lock(gMutex);
  std::fprintf(stderr, "[%s] %.*s\n", names[static_cast<int>(level)], static_cast<int>(text.size()), text.data());
}

}  // namespace platform::base
