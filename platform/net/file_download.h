#pragma once
// A resumable download of one address into a file. Bytes go to
// "<target>.download" as they arrive; a download that fails or is cancelled
// leaves that partial file, and the next download of the same target asks the
// server only for the rest (a Range request) and appends it. When the
// transfer completes the partial file is renamed to the target. A reply
// that is not the file (an error status) is read no further than the first
// kilobytes that say why, however long its body: the download ends then,
// with that error, and the partial file stays as it was.
//
// Only one transfer of a target runs at a time: a download started while a
// cancelled one of the same target is still winding down waits for it to
// close the partial file, so that the two never write into it together.
//
// The partial file and the target are the app's alone (0600), and so are
// the folders a download makes on the way to its target (0700).
//
// Threads: each download runs on a thread of its own. The progress callback
// runs on that thread; the completion runs on the main loop, exactly once
// (-999 after cancel()). The handle may be dropped at any time: the download
// goes on, and its completion still runs.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/response.h"

namespace platform::base {
class Clock;
}

namespace platform::net {

// The domain of failures to write or move the file (code -1), apart from the network's.
inline constexpr const char* kFileErrorDomain = "HeshaFileErrorDomain";

// The bound of a download whose size nobody announced: far past any file
// the app fetches (a city package is tens of megabytes), far short of
// filling a phone.
inline constexpr std::int64_t kDefaultMaxDownloadBytes = std::int64_t{512} << 20;

struct DownloadRequest {
  std::string url;
  std::filesystem::path target;
  // A transfer that moves no byte for this long fails with -1001, when it
  // falls due; so does a connection that takes this long.
  double timeoutSeconds = 20;
  bool resume = true;
  // The size the whole file may not pass: the size announced for it, where
  // one was; 0 or less: kDefaultMaxDownloadBytes. A server that announces or
  // sends more fails the transfer (kDataTooLarge) before the disk fills, and
  // the partial file, which cannot be this file, is removed.
  std::int64_t maxBytes = 0;
  // The clock idle time is counted on: the system's monotonic clock unless
  // set (a test sets a virtual one, and moves it).
  std::shared_ptr<const base::Clock> idleClock = nullptr;
};

class FileDownload {
 public:
  // (bytes of the file received so far, expected size of the whole file or 0 when unknown)
  using Progress = std::function<void(int64_t received, int64_t expected)>;
  using Completion = std::function<void(const Error& error)>;

  static std::shared_ptr<FileDownload> start(DownloadRequest request, Progress progress, Completion done);

  void cancel();
  // The partial file a download of target writes to.
  static std::filesystem::path partialPath(const std::filesystem::path& target);

  struct State;
  explicit FileDownload(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform::net
