#include "platform/net/file_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/base/record.h"
#include "platform/base/run_loop.h"
#include "platform/net/idle_watch.h"
#include "platform/store/atomic_file.h"

namespace platform::net {

namespace fs = std::filesystem;

struct FileDownload::State {
  DownloadRequest request;
  Progress progress;
  Completion done;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> delivered{false};
  std::FILE* file = nullptr;
  int64_t maxBytes = 0;  // request.maxBytes, or the default bound
  int64_t offset = 0;    // bytes already in the partial file when this transfer began
  int64_t received = 0;
  int status = 0;             // of the reply whose headers are arriving
  int64_t rangeStart = -1;    // its Content-Range start, -1 when it has none
  int64_t announced = -1;     // its Content-Length, -1 when it has none
  bool discardBody = false;   // a reply that is not the file (an error page) is not appended
  int64_t discarded = 0;      // bytes of such a body that came
  bool discardCut = false;    // such a body was cut off after its start: it may never end
  bool partMismatch = false;  // a 206 whose part does not continue the partial file
  bool tooLarge = false;      // the file would pass maxBytes: announced, or more bytes came
  std::string refusal;        // the start of an error reply's body: a server's refusal says there why
  IdleWatch idle;
  bool idleTimedOut = false;

  // The transfer's multi handle while it runs, so that cancel() can wake its wait.
  std::mutex wakeMutex;
  CURLM* multi = nullptr;

  void deliver(Error error) {
    if (delivered.exchange(true)) return;
    base::RunLoop::main().post([done = std::move(done), error = std::move(error)] {
      if (done) done(error);
    });
  }
};

namespace {

// Headers decide, before any body byte, what happens to the body: an error
// page is dropped; a whole file (no Content-Range starting where the partial
// file ends) replaces the partial file instead of being appended to it.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<FileDownload::State*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {  // a new reply, also after a redirect
    auto space = line.find(' ');
    s->status = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    s->rangeStart = -1;
    s->announced = -1;
    s->discarded = 0;
    s->refusal.clear();
  } else if (line.size() > 15 && strncasecmp(line.data(), "Content-Length:", 15) == 0) {
    s->announced = std::atoll(std::string(line.substr(15)).c_str());
  } else if (line.size() > 14 && strncasecmp(line.data(), "Content-Range:", 14) == 0) {
    auto bytes = line.find("bytes ");
    if (bytes != std::string_view::npos) s->rangeStart = std::atoll(std::string(line.substr(bytes + 6)).c_str());
  } else if (line == "\r\n" || line == "\n") {  // end of this reply's headers
    s->discardBody = s->status < 200 || s->status > 299;
    if (s->discardBody) return size * count;
    // A reply that says the file is larger than it may be is not read at all.
    const int64_t from = s->status == 206 && s->rangeStart > 0 ? s->rangeStart : 0;
    if (s->announced >= 0 && from + s->announced > s->maxBytes) {
      s->tooLarge = true;
      return 0;
    }
    if (s->offset == 0) return size * count;
    if (s->status == 206) {
      // The rest of the file, appended; a part that does not start where the
      // partial file ends cannot be joined to it.
      s->partMismatch = s->rangeStart != s->offset;
      s->discardBody = s->partMismatch;
    } else {
      // The whole file (a server that ignores Range): start again from zero.
      if (std::fflush(s->file) == 0 && ::ftruncate(fileno(s->file), 0) == 0) std::rewind(s->file);
      s->offset = 0;
    }
  }
  return size * count;
}

size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<FileDownload::State*>(user);
  if (s->cancelled) return 0;
  if (s->discardBody) {
    // A body that is not the file is read as far as a refusal's reason goes
    // and no further: an error page without end would hold the download for good.
    constexpr size_t kRefusalBytes = 4096;
    if ((s->status < 200 || s->status > 299) && s->refusal.size() < kRefusalBytes)
      s->refusal.append(data, std::min(size * count, kRefusalBytes - s->refusal.size()));
    s->discarded += static_cast<int64_t>(size * count);
    if (s->discarded > static_cast<int64_t>(kRefusalBytes)) {
      s->discardCut = true;
      return 0;
    }
    return size * count;
  }
  const auto bytes = static_cast<int64_t>(size * count);
  if (s->offset + s->received + bytes > s->maxBytes) {
    s->tooLarge = true;
    return 0;
  }
  size_t n = std::fwrite(data, size, count, s->file);
  // On disk at once: what a progress report counts survives the end of the process.
  if (n == count && std::fflush(s->file) != 0) return 0;
  s->received += static_cast<int64_t>(n * size);
  return n * size;
}

int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t upNow) {
  auto* s = static_cast<FileDownload::State*>(user);
  if (s->cancelled) return 1;
  s->idle.saw(now + upNow);
  if (s->progress && now > 0 && !s->discardBody)
    s->progress(s->offset + static_cast<int64_t>(now), total > 0 ? s->offset + static_cast<int64_t>(total) : 0);
  return 0;
}

Error errorFor(CURLcode rc) {
  switch (rc) {
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
      return Error::make(error_code::kCancelled, "cancelled");
    case CURLE_OPERATION_TIMEDOUT:
      return Error::make(error_code::kTimedOut, "The request timed out.");
    case CURLE_COULDNT_CONNECT:
      return Error::make(error_code::kCannotConnect, "Could not connect to the server.");
    case CURLE_COULDNT_RESOLVE_HOST:
      return Error::make(error_code::kCannotFindHost, "The host could not be found.");
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Error::make(error_code::kBadURL, "Bad URL.");
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return Error::make(error_code::kConnectionLost, "The network connection was lost.");
    default:
      return Error::make(error_code::kUnknown, curl_easy_strerror(rc));
  }
}

// The partial files being written, one transfer each. A cancelled transfer
// goes on until libcurl next calls back and only then closes its file (and
// flushes what stdio still buffers), so a new transfer of the same target
// waits for that before it measures where to resume.
class BusyTargets {
 public:
  void claim(const fs::path& partial) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !busy_.count(partial); });
    busy_.insert(partial);
  }
  void release(const fs::path& partial) {
    {
      std::lock_guard lock(mutex_);
      busy_.erase(partial);
    }
    freed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  std::set<fs::path> busy_;
};

BusyTargets& busyTargets() {
  static BusyTargets* targets = new BusyTargets;  // never destroyed: detached transfers may outlive main()
  return *targets;
}

// Why the server refused: the `message` of a JSON refusal, else its status.
std::string refusalText(const std::string& body, long status) {
  auto message = base::textOf(base::parseRecord(body), "message");
  return message.empty() ? "status " + std::to_string(status) : message;
}

Error fileError(std::string message) {
  Error e = Error::make(error_code::kUnknown, std::move(message));
  e.domain = kFileErrorDomain;
  return e;
}

void transfer(const std::shared_ptr<FileDownload::State>& s, const fs::path& partial);

// Runs the transfer to its end on a multi handle of its own, so that each
// wait lasts no longer than the idle time-out has left: it ends the transfer
// when it falls due, not a few seconds later as libcurl's low-speed check
// (an average over several seconds) would. Answers the transfer's result.
CURLcode perform(FileDownload::State& s, CURL* e) {
  CURLM* multi = curl_multi_init();
  curl_multi_add_handle(multi, e);
  {
    std::lock_guard lock(s.wakeMutex);
    s.multi = multi;
  }
  s.idle.start();
  CURLcode rc = CURLE_OK;
  for (int running = 1;;) {
    curl_multi_perform(multi, &running);
    if (!running) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
      break;
    }
    if (s.cancelled) {
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (s.idle.expired()) {
      s.idleTimedOut = true;
      rc = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(s.idle.millisecondsLeft()), nullptr);
  }
  {
    std::lock_guard lock(s.wakeMutex);
    s.multi = nullptr;
  }
  curl_multi_remove_handle(multi, e);
  curl_multi_cleanup(multi);
  return rc;
}

void run(const std::shared_ptr<FileDownload::State>& s) {
  const fs::path partial = FileDownload::partialPath(s->request.target);
  busyTargets().claim(partial);
  if (!s->cancelled) transfer(s, partial);
  busyTargets().release(partial);
  // A download cancelled before its turn has had its completion already.
}

void transfer(const std::shared_ptr<FileDownload::State>& s, const fs::path& partial) {
  std::error_code ec;
  const fs::path folder = s->request.target.parent_path();
  if (!folder.empty()) store::makePrivateFolder(folder);
  if (!s->request.resume) fs::remove(partial, ec);
  // The app's alone from its creation; a partial file an older build left wider is narrowed.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0 && ::fchmod(fd, 0600) == 0) s->file = ::fdopen(fd, "ab");
  if (!s->file) {
    if (fd >= 0) ::close(fd);
    s->deliver(fileError("cannot write the download file"));
    return;
  }
  std::fseek(s->file, 0, SEEK_END);
  s->offset = std::ftell(s->file);

  CURL* e = curl_easy_init();
  const long timeoutMs = std::max(1L, static_cast<long>(s->request.timeoutSeconds * 1000.0));
  curl_easy_setopt(e, CURLOPT_URL, s->request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  // A download that began on https never continues over http.
  const bool secure = strncasecmp(s->request.url.c_str(), "https://", 8) == 0;
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  // Asked for by hand rather than as a resume: libcurl would fail a server
  // that answers the whole file with 200, which onHeader handles instead.
  const std::string range = std::to_string(s->offset) + "-";
  if (s->offset > 0) curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, s.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onData);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, s.get());
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, s.get());
  CURLcode rc = perform(*s, e);
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(e);
  // What stdio still buffers is written here: a full disk shows now, if not before.
  bool closed = std::fflush(s->file) == 0;
  // A whole file reaches the disk before the rename publishes it: a power
  // cut then leaves the partial file, never a target with missing bytes.
  if (closed && rc == CURLE_OK && !s->cancelled) closed = ::fsync(fileno(s->file)) == 0;
  closed = std::fclose(s->file) == 0 && closed;
  s->file = nullptr;

  Error error;
  if (s->cancelled)
    error = Error::make(error_code::kCancelled, "cancelled");
  else if (s->tooLarge)
    error = Error::make(error_code::kDataTooLarge, "The file is larger than it may be.", static_cast<int>(status));
  else if (!closed || (rc == CURLE_WRITE_ERROR && !s->discardCut))
    error = fileError("cannot write the download file");
  else if (rc != CURLE_OK && !s->discardCut)
    error = errorFor(rc);
  else if (status < 200 || status > 299)
    error = Error::make(error_code::kBadServerResponse, refusalText(s->refusal, status), static_cast<int>(status));
  else if (s->partMismatch)
    error =
        Error::make(error_code::kBadServerResponse, "the part does not continue the file", static_cast<int>(status));
  if (error.ok()) {
    fs::rename(partial, s->request.target, ec);
    if (ec) error = fileError("cannot move the download into place");
  } else if (status == 416 || s->tooLarge) {
    // The range asked for lies beyond what the server has, or the server
    // sends another file: the partial file is no use.
    fs::remove(partial, ec);
  }
  error.status = static_cast<int>(status);
  s->deliver(std::move(error));
}

}  // namespace

fs::path FileDownload::partialPath(const fs::path& target) {
  fs::path p = target;
  p += ".download";
  return p;
}

std::shared_ptr<FileDownload> FileDownload::start(DownloadRequest request, Progress progress, Completion done) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto state = std::make_shared<State>();
  state->request = std::move(request);
  state->maxBytes = state->request.maxBytes > 0 ? state->request.maxBytes : kDefaultMaxDownloadBytes;
  auto clock = state->request.idleClock ? state->request.idleClock : std::make_shared<base::SystemClock>();
  state->idle = IdleWatch(std::move(clock), std::max(0.001, state->request.timeoutSeconds));
  state->progress = std::move(progress);
  state->done = std::move(done);
  std::thread([state] { run(state); }).detach();
  return std::make_shared<FileDownload>(state);
}

void FileDownload::cancel() {
  state_->cancelled = true;
  state_->deliver(Error::make(error_code::kCancelled, "cancelled"));
  std::lock_guard lock(state_->wakeMutex);
  if (state_->multi) curl_multi_wakeup(state_->multi);
}

}  // namespace platform::net
