#pragma once
// The usage-report client: once started with the application's key, it
// keeps page views (begin and end, with the time spent) and named events.
// On this machine the report goes to a file of JSON lines in the sandbox's
// caches folder, one object per line with "type" ("start", "pageBegin",
// "pageEnd", "event") and "time" (wall seconds since 1970), and per type
// "policy" and "channel", "page" (and "duration" in seconds on a pageEnd
// that follows its begin), or "name" and "label". The key is never written
// or logged. Reports made before the start are dropped.
//
// Main thread only.
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/base/record.h"

namespace platform::device {

class UsageReport {
 public:
  static void startWithAppKey(std::string_view appKey, int reportPolicy = 0, std::string_view channel = {});
  static bool isStarted();

  static void beginLogPageView(std::string_view page);
  static void endLogPageView(std::string_view page);
  static void event(std::string_view name, std::string_view label = {});

  // The report file of the current sandbox, and its lines as records
  // (unreadable lines are skipped; no file reads as no lines).
  static std::filesystem::path logFile();
  static std::vector<platform::base::Record> readLog();

  // Stops the client and forgets open pages; the file stays.
  static void reset();
};

}  // namespace platform::device
