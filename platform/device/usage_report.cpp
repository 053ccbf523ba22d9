/*
 * Writes usage events as JSON lines once the client is started with a non-empty key. Every write
 * goes through append(), which stamps wall time and opens, appends to and closes the file each
 * time. Page begins are kept in memory by name, so the matching end can add the seconds spent.
 * reset() stops the client and forgets them.
 */
#include "platform/device/usage_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/store/sandbox.h"

namespace platform::device {

using platform::base::Record;

namespace {

struct Client {
  bool started = false;
  // A second begin of the same page replaces its start time; an end with no begin writes no
  // duration.
  std::map<std::string, double, std::less<>> openPages;  // page -> clock time of its begin
};

Client& client() {
  static Client c;
  return c;
}

void append(Record line) {
  using namespace std::chrono;
  if (!client().started) return;
  // Wall time goes into the file, while page durations use clock().now(), the process clock.
  line["time"] = duration<double>(platform::base::clock().wallNow().time_since_epoch()).count();
  // Page history is the app's alone: the file is 0600, also one an older build made wider.
  std::string text = line.dump(-1, ' ', false, Record::error_handler_t::replace) + '\n';
  int fd = ::open(UsageReport::logFile().c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // A line cut short when the app was killed keeps to itself: the next one
  // starts on a line of its own instead of running into it.
  char last = '\n';
  // Reads the file's last byte: if an earlier line was cut off without its newline, a newline goes
  // in front of this one. An empty file, or one that did not open, skips the check.
  if (const off_t end = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : 0;
      end > 0 && ::pread(fd, &last, 1, end - 1) == 1 && last != '\n')
    text.insert(text.begin(), '\n');
  // fchmod sets the mode to 0600 on every write, because open's mode applies only when the file is
  // created. Failing to open, to chmod or to write the whole line logs a warning that names only
  // the file.
  bool ok =
      fd >= 0 && ::fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ::close(fd);
  if (!ok) platform::base::logWarning("usage report: cannot write {}", UsageReport::logFile().filename().string());
}

}  // namespace

void UsageReport::startWithAppKey(std::string_view appKey, int reportPolicy, std::string_view channel) {
  if (appKey.empty()) {
    platform::base::logWarning("usage report: no application key, not started");
    return;
  }
  client().started = true;
  append({{"type", "start"}, {"policy", reportPolicy}, {"channel", channel}});
}

bool UsageReport::isStarted() { return client().started; }

void UsageReport::beginLogPageView(std::string_view page) {
  if (!client().started) return;
  client().openPages.insert_or_assign(std::string(page), platform::base::clock().now());
  append({{"type", "pageBegin"}, {"page", page}});
}

void UsageReport::endLogPageView(std::string_view page) {
  if (!client().started) return;
  Record line = {{"type", "pageEnd"}, {"page", page}};
  auto& open = client().openPages;
  if (auto it = open.find(page); it != open.end()) {
    line["duration"] = platform::base::clock().now() - it->second;
    open.erase(it);
  }
  append(std::move(line));
}

void UsageReport::event(std::string_view name, std::string_view label) {
  Record line = {{"type", "event"}, {"name", name}};
  if (!label.empty()) line["label"] = label;
  append(std::move(line));
}

std::filesystem::path UsageReport::logFile() { return platform::store::Sandbox::caches() / "usage_reports.jsonl"; }

std::vector<Record> UsageReport::readLog() {
  std::vector<Record> lines;
  std::ifstream in(logFile(), std::ios::binary);
  for (std::string text; std::getline(in, text);) {
    auto line = Record::parse(text, nullptr, false);
    if (!line.is_discarded() && line.is_object()) lines.push_back(std::move(line));
  }
  return lines;
}

void UsageReport::reset() {
  client().started = false;
  client().openPages.clear();
}

}  // namespace platform::device
