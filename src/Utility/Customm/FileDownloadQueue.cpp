/*
 * Queues file downloads and runs at most kMaxConcurrent at a time. A job is added to the waiting
 * deque, and fill() moves jobs from there into running until the limit is reached. When a download
 * completes, its done handler calls the caller's callback and then finished(), which removes it
 * and calls fill() again, so the queue drains with no outside loop. mutex guards both lists.
 * cancelAll() takes both lists out under the lock and acts on them after releasing it.
 */
#include "src/Utility/Customm/FileDownloadQueue.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/record.h"
#include "platform/base/run_loop.h"
#include "platform/net/file_download.h"
#include "platform/store/sandbox.h"

namespace fs = std::filesystem;
using platform::net::FileDownload;

namespace {

// Escapes what may not stand in an address (spaces, non-ASCII bytes, quotes,
// brackets); reserved characters and existing escapes stay as they are.
std::string escapeAddress(std::string_view address) {
  // Each byte that needs escaping becomes "%" plus two uppercase hex digits. For example, a space
  // (0x20) becomes "%20" and the byte 0xE4 becomes "%E4". '%' itself passes through, so "%20"
  // already in an address is not escaped a second time.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : address) {
    bool plain = c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^' && c != '`' &&
                 c != '{' && c != '|' && c != '}';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The name is joined under the download folder, so a separator, a parent step or a NUL byte is
// refused before any path is built.
bool isSafeName(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

struct FileDownloadQueue::Impl : std::enable_shared_from_this<Impl> {
  struct Job {
    platform::net::DownloadRequest request;
    Done success, failure;
    Progress progress;
  };

  mutable std::mutex mutex;
  std::deque<Job> waiting;
  std::vector<std::shared_ptr<FileDownload>> running;

  // Starts waiting jobs while there is room. Call with mutex held.
  void fill() {
    while (running.size() < kMaxConcurrent && !waiting.empty()) {
      Job job = std::move(waiting.front());
      waiting.pop_front();
      // The done handler needs the download that start() returns, but it must be built before
      // start() is called. The shared slot lets the handler read the download once it has been
      // stored.
      auto slot = std::make_shared<std::shared_ptr<FileDownload>>();
      auto progress = [progress = job.progress](int64_t received, int64_t expected) {
        if (!progress) return;
        // For example, 512 of 2048 bytes gives 0.25. When the server sends no size (expected is 0
        // or less), the fraction stays 0.
        float fraction = expected > 0 ? static_cast<float>(static_cast<double>(received) / expected) : 0.0f;
        progress(fraction, static_cast<float>(expected));
      };
      auto done = [weak = weak_from_this(), slot, success = std::move(job.success),
                   failure = std::move(job.failure)](const platform::net::Error& error) {
        if (error.ok()) {
          if (success) success();
        } else {
          platform::base::logWarning("Error: {} {}", error.code, error.message);
          if (failure) failure();
        }
        // The handler holds Impl weakly. If the queue has been destroyed, the callbacks still run
        // but no next job is started.
        if (auto self = weak.lock()) self->finished(*slot);
      };
      *slot = FileDownload::start(std::move(job.request), std::move(progress), std::move(done));
      running.push_back(*slot);
    }
  }

  // This is also reached for a download that cancelAll() already took out of running. In that case
  // the erase finds nothing, and fill() starts nothing because waiting was emptied too.
  void finished(const std::shared_ptr<FileDownload>& download) {
    std::lock_guard lock(mutex);
    std::erase(running, download);
    fill();
  }

  // Both lists are swapped out under the lock, and the cancels and callbacks happen after it is
  // released, so no outside call runs while the lock is held. The failure callbacks of dropped
  // jobs are posted to the main loop, the same place as those of completed downloads.
  void cancelAll() {
    std::vector<std::shared_ptr<FileDownload>> cancelling;
    std::deque<Job> dropped;
    {
      std::lock_guard lock(mutex);
      cancelling.swap(running);
      dropped.swap(waiting);
    }
    for (auto& d : cancelling) d->cancel();
    for (auto& job : dropped)
      if (job.failure) platform::base::postMain(std::move(job.failure));
  }
};

FileDownloadQueue::FileDownloadQueue() : impl_(std::make_shared<Impl>()) {}

FileDownloadQueue::~FileDownloadQueue() { impl_->cancelAll(); }

fs::path FileDownloadQueue::databaseFilePath() { return platform::store::Sandbox::documents() / "DownLoadFile"; }

bool FileDownloadQueue::addFileDownOperationWithFileName(std::string_view fileName, std::string_view style,
                                                         std::string_view address, Done success, Done failure,
                                                         Progress progress) {
  if (platform::base::isMissingText(fileName) || platform::base::isMissingText(address)) return false;
  std::string name(fileName);
  // For example, fileName "map" with style "zip" gives DownLoadFile/map.zip. The check runs on the
  // joined name, so it covers style as well.
  name += ".";
  name += style;
  if (!isSafeName(name)) {
    platform::base::logWarning("download: refused a file name that leaves the download folder");
    return false;
  }
  Impl::Job job;
  job.request.url = escapeAddress(address);
  job.request.target = databaseFilePath() / name;
  job.request.timeoutSeconds = kTimeout;
  // Resume continues into an existing partial file at the same target. This is why adding the same
  // name again picks up where a failed download stopped.
  job.request.resume = true;
  job.success = std::move(success);
  job.failure = std::move(failure);
  job.progress = std::move(progress);
  std::lock_guard lock(impl_->mutex);
  impl_->waiting.push_back(std::move(job));
  impl_->fill();
  return true;
}

void FileDownloadQueue::cancelAllDownLoad() { impl_->cancelAll(); }

std::size_t FileDownloadQueue::runningCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->running.size();
}

std::size_t FileDownloadQueue::waitingCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->waiting.size();
}
