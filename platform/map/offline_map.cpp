/*
 * Keeps the device's offline city map packages, the server's catalogue of them, and their
 * downloads. The constructor narrows file permissions, reads the saved download state, recovers
 * transfers cut off after arrival, scans the installed files and computes every package's status,
 * in that order. reloadCatalogue() merges the server's list into one OfflinePackage per code, and
 * refresh() recomputes a package's status from four maps: installed files, the bundled copy,
 * remembered fetches and live jobs. A download is a job that waits in a queue, transfers (at most
 * two at once), has its SHA-256 checked on the background queue and is installed by one rename,
 * with offline-state.json rewritten whenever fetches or bundled deletions change.
 */
#include "platform/map/offline_map.h"

#include <sqlite3.h>

#include <algorithm>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/base/background_queue.h"
#include "platform/base/log.h"
#include "platform/base/notification_center.h"
#include "platform/base/record.h"
#include "platform/base/run_loop.h"
#include "platform/crypto/crypto.h"
#include "platform/map/packages.h"
#include "platform/net/file_download.h"
#include "platform/net/http_client.h"
#include "platform/store/atomic_file.h"
#include "platform/store/statement.h"

namespace platform::map {

namespace fs = std::filesystem;
using base::Record;

// ---- OfflinePackage --------------------------------------------------------

OfflinePackage::Fields OfflinePackage::fields() const {
  // The copy is taken under the package's lock because the transfer thread writes downloaded while
  // the main thread reads.
  std::lock_guard lock(mutex_);
  return fields_;
}
// Each accessor copies the whole Fields and keeps one member, so two calls in a row may see two
// different moments.
std::string OfflinePackage::name() const { return fields().name; }
std::string OfflinePackage::province() const { return fields().province; }
int OfflinePackage::version() const { return fields().version; }
std::int64_t OfflinePackage::size() const { return fields().size; }
std::int64_t OfflinePackage::downloadedSize() const { return fields().downloaded; }
OfflineItemStatus OfflinePackage::itemStatus() const { return fields().status; }
int OfflinePackage::installedVersion() const { return fields().installedVersion; }

namespace {

// Only jobs in the Transferring phase count against this; a job being checked or installed frees
// its slot.
constexpr int kMaxTransfers = 2;
constexpr const char* kStateFile = "offline-state.json";

// Codes become file names: only plain ones are taken from the server.
bool validCode(const std::string& code) {
  // Up to 64 letters, digits, '_' or '-': "bei-jing_2" passes, while "../x" fails on '.' and '/',
  // and so does an empty code.
  if (code.empty() || code.size() > 64) return false;
  return std::all_of(code.begin(), code.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Exactly 64 lowercase hex digits; an uppercase digest is refused, and install() compares digests
// byte for byte.
bool validSha256(const std::string& hex) {
  return hex.size() == 64 &&
         std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A missing or unreadable file counts as 0 bytes, so "no partial file" and "empty partial file"
// look the same to callers.
std::int64_t fileSize(const fs::path& p) {
  std::error_code ec;
  auto n = fs::file_size(p, ec);
  return ec ? 0 : static_cast<std::int64_t>(n);
}

// 512 of 2048 gives 25; 3000 of 2048 is clamped to 100; an expected size of 0 or less gives 0.
int percentOf(std::int64_t received, std::int64_t expected) {
  if (expected <= 0) return 0;
  return static_cast<int>(std::clamp<std::int64_t>(received * 100 / expected, 0, 100));
}

OfflineDownloadInfo infoOf(std::int64_t received, std::int64_t expected) {
  return {received, expected, percentOf(received, expected)};
}

// What a download fetches, remembered across runs while it is unfinished.
struct Fetch {
  int version = 0;
  std::int64_t size = 0;
  std::string sha256, name, province;
};

// Any file-domain error is a disk error whatever its code; of the other codes, only the five
// listed are server errors, and everything else is reported as a network error.
OfflineDownloadStatus statusForError(const net::Error& error) {
  if (error.domain == net::kFileErrorDomain) return OfflineDownloadStatus::DiskError;
  switch (error.code) {
    case net::error_code::kBadServerResponse:
    case net::error_code::kDataTooLarge:
    case net::error_code::kBadURL:
    case net::error_code::kTooManyRedirects:
    case net::error_code::kRedirectRefused:
      return OfflineDownloadStatus::ServerError;
    default:
      return OfflineDownloadStatus::NetworkError;
  }
}

// Read by the default constructor and written by setDefaults(), possibly from different threads,
// hence the lock.
struct Defaults {
  std::mutex mutex;
  std::string base, key;
};
Defaults& defaults() {
  static Defaults d;
  return d;
}

}  // namespace

// ---- the service -----------------------------------------------------------

// One download, from download() to its last report. Progress comes on the
// transfer's thread; everything else is decided on the main loop. The lock
// keeps reports from overlapping, and once the download is stopped no late
// progress report slips in after the last one.
struct OfflineDownloadJob {
  // Waiting: queued. Transferring: counts toward kMaxTransfers. Installing: the file arrived and
  // is being hashed and moved.
  enum class Phase { Waiting, Transferring, Installing };

  OfflinePackageRef package;
  OfflineMapService::Report report;
  Fetch fetch;
  Phase phase = Phase::Waiting;
  // Kept so that stopJob() and the destructor can cancel the transfer; reset once it ends.
  std::shared_ptr<net::FileDownload> transfer;

  // Recursive so that a report that leads to another report on the same thread does not deadlock.
  std::recursive_mutex mutex;
  bool stopped = false;  // no more progress reports
  bool over = false;     // the last report has gone

  // Dropped after stop() or after the last report.
  void progress(const OfflineDownloadInfo& info) {
    std::lock_guard lock(mutex);
    if (!stopped && !over && report) report(OfflineDownloadStatus::Progress, info);
  }
  // Once a report with last set has gone, every later one is ignored, whatever its status:
  // install() sends Done with last false, then MapDataChanged with last true.
  void send(OfflineDownloadStatus status, const OfflineDownloadInfo& info, bool last = false) {
    std::lock_guard lock(mutex);
    if (over) return;
    over = last;
    if (report) report(status, info);
  }
  // Blocks only progress; a final report through send() still goes out, as stopJob() relies on.
  void stop() {
    std::lock_guard lock(mutex);
    stopped = true;
  }
};

using JobRef = std::shared_ptr<OfflineDownloadJob>;

// Callbacks hold weak pointers to the Impl; once the service has gone, lock() fails and they do
// nothing.
struct OfflineMapService::Impl : std::enable_shared_from_this<Impl> {
  std::string base, key;
  std::shared_ptr<net::HttpClient> client;
  // Copied into each DownloadRequest only when positive.
  double transferTimeout = 0;  // 0: the download's own
  fs::path folder = installedPackagesFolder();
  // An empty path means there is no bundled package; bundledHas() and refreshAll() check for this.
  fs::path bundled = bundledPackagePath();
  PackageMeta bundledMeta;

  // One object per code, created on first mention and never erased, so screens keep valid
  // references.
  std::map<std::string, OfflinePackageRef> packages;
  // The catalogue's order: province names with their codes.
  std::vector<std::pair<std::string, std::vector<std::string>>> catalogue;
  std::map<std::string, Fetch> fetches;          // unfinished downloads (the state file)
  std::set<std::string> bundledDeleted;          // bundled packages the user deleted
  std::map<std::string, PackageMeta> installed;  // <code>.citypack files in the folder

  // At most one job per code, in any phase; a job no longer found here is not current and its
  // callbacks are ignored.
  std::map<std::string, JobRef> jobs;
  // A FIFO of jobs that are also in jobs, not yet started.
  std::deque<JobRef> waiting;

  // ---- files

  // The folder and every file in it are the app's alone (0700 and 0600):
  // downloads make them so, and what an older build left wider is narrowed
  // here, before anything is read.
  void makeFilesPrivate() const {
    // If the folder cannot be made private, the files are left as they are.
    if (!store::makePrivateFolder(folder)) return;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code fileEc;
      // symlink_status does not follow links, so only regular files are narrowed, never a link's
      // target.
      const auto status = it->symlink_status(fileEc);
      if (fileEc || !fs::is_regular_file(status)) continue;
      // Any group or other bit, say a 0644 file, resets the mode to exactly owner read and write
      // (0600).
      if ((status.permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
        fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write, fileEc);
    }
  }

  fs::path installedPath(const std::string& code) const { return folder / (code + ".citypack"); }
  // Where a transfer lands before the check; its partial file is this plus ".download".
  fs::path stagedPath(const std::string& code) const { return folder / (code + ".incoming"); }
  // Derived from the staged path, so a resumed transfer to the staged path continues this file.
  fs::path partialPath(const std::string& code) const { return net::FileDownload::partialPath(stagedPath(code)); }

  void loadState() {
    // Temporaries of state writes a killed app never finished.
    store::removeStaleTemporaries(folder / kStateFile);
    const Record state = base::parseRecord(store::readWholeFile(folder / kStateFile).value_or(""));
    // Whatever parseRecord makes of a missing or unreadable file, only an object is read; anything
    // else leaves the state empty.
    if (!state.is_object()) return;
    try {
      // value() throws when a field has the wrong type ("version": "x"); the catch then drops
      // every remembered fetch.
      readState(state);
    } catch (const nlohmann::json::exception&) {
      base::logWarning("offline maps: the download state is damaged; partial downloads start again");
      fetches.clear();
    }
  }

  // Entries with a code or checksum that fails validation are dropped silently; missing fields
  // fall back to 0 or "".
  void readState(const Record& state) {
    if (state.contains("downloads") && state["downloads"].is_object()) {
      for (const auto& [code, f] : state["downloads"].items()) {
        if (!validCode(code) || !f.is_object()) continue;
        Fetch fetch{f.value("version", 0), f.value("size", std::int64_t{0}), f.value("sha256", ""), f.value("name", ""),
                    f.value("province", "")};
        if (validSha256(fetch.sha256)) fetches[code] = fetch;
      }
    }
    // The codes are only checked to be strings; bundledHas() compares them to the bundled code.
    if (state.contains("deletedBundled") && state["deletedBundled"].is_array())
      for (const auto& code : state["deletedBundled"])
        if (code.is_string()) bundledDeleted.insert(code.get<std::string>());
  }

  // The whole state is rewritten on each call; callers call it after every change to fetches or
  // bundledDeleted.
  void saveState() const {
    Record downloads = Record::object();
    for (const auto& [code, f] : fetches)
      downloads[code] = {
          {"version", f.version}, {"size", f.size}, {"sha256", f.sha256}, {"name", f.name}, {"province", f.province}};
    Record state = {{"downloads", downloads}, {"deletedBundled", Record(bundledDeleted)}};
    // Whole or not at all: a process that ends mid-write leaves the last state, never half of one.
    if (!store::writeFileAtomically(folder / kStateFile, state.dump()))
      base::logWarning("offline maps: cannot write the download state");
  }

  void scanInstalled() {
    // Rebuilt from the folder on each scan; names whose stem fails validCode are skipped, so every
    // key maps back through installedPath().
    installed.clear();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      if (p.extension() != ".citypack" || !validCode(p.stem().string())) continue;
      installed[p.stem().string()] = readPackageMeta(p);
    }
  }

  // A transfer whose file arrived whole but was never checked (the process
  // ended in between) goes back to being a partial file of full size.
  void recoverStaged() {
    // Runs after loadState(), since it needs fetches. Say "x.incoming" lies there, "x" has a fetch
    // and "x.incoming.download" is absent: it is renamed to the partial file, and start() later
    // finds it full size and only checks it.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      if (p.extension() != ".incoming") continue;
      const std::string code = p.stem().string();
      // Without a remembered fetch, or when a partial file already exists, the staged file cannot
      // be trusted and is removed.
      if (fetches.count(code) && !fs::exists(partialPath(code)))
        fs::rename(p, partialPath(code), ec);
      else
        fs::remove(p, ec);
    }
  }

  // ---- packages and their statuses

  OfflinePackageRef packageFor(const std::string& code) {
    auto& p = packages[code];
    // Creates the object on first mention; later calls return the same one.
    if (!p) p = std::make_shared<OfflinePackage>(code);
    return p;
  }

  bool bundledHas(const std::string& code) const {
    // The bundled copy counts only when it exists, its code matches and the user has not deleted
    // it.
    return !bundled.empty() && bundledMeta.code == code && !bundledDeleted.count(code);
  }

  // Called after every change. A fetch or job wins, giving Partial even over an installed copy
  // being updated; an installed file wins over the bundled one. Names fill only when empty, so the
  // catalogue's stay. With installed version 3, catalogue version 4 and no fetch, the result is
  // UpdateAvailable and downloaded is the installed file's size; with no catalogue entry, version
  // stays 0 and the result is Installed.
  void refresh(const OfflinePackageRef& package) {
    const std::string& code = package->code();
    std::lock_guard lock(package->mutex_);
    auto& f = package->fields_;
    f.installedVersion = 0;
    std::int64_t installedSize = 0;
    if (auto it = installed.find(code); it != installed.end()) {
      // A package whose metadata carries no version (0) still counts as installed, at version 1.
      f.installedVersion = std::max(1, it->second.version);
      installedSize = fileSize(installedPath(code));
      if (f.name.empty()) f.name = it->second.name;
      if (f.province.empty()) f.province = it->second.province;
    } else if (bundledHas(code)) {
      f.installedVersion = std::max(1, bundledMeta.version);
      installedSize = fileSize(bundled);
    }
    if (code == bundledMeta.code) {
      if (f.name.empty()) f.name = bundledMeta.name;
      if (f.province.empty()) f.province = bundledMeta.province;
    }
    if (auto it = fetches.find(code); it != fetches.end()) {
      if (f.name.empty()) f.name = it->second.name;
      if (f.province.empty()) f.province = it->second.province;
      if (f.sha256.empty()) {  // not (yet) in the catalogue: what the download fetches
        // Only when the catalogue has not set a checksum, so a catalogue entry is never
        // overwritten by the remembered fetch.
        f.version = it->second.version;
        f.size = it->second.size;
        f.sha256 = it->second.sha256;
      }
    }
    if (fetches.count(code) || jobs.count(code)) {
      f.status = OfflineItemStatus::Partial;
      f.downloaded = fileSize(partialPath(code));
    } else if (f.installedVersion > 0) {
      f.status = f.version > f.installedVersion ? OfflineItemStatus::UpdateAvailable : OfflineItemStatus::Installed;
      f.downloaded = installedSize;
    } else {
      f.status = OfflineItemStatus::NotDownloaded;
      f.downloaded = 0;
    }
  }

  void refreshAll() {
    // Makes sure that every installed, fetching and bundled code has an object; catalogue codes
    // already have one from readCatalogue().
    for (const auto& [code, _] : installed) packageFor(code);
    for (const auto& [code, _] : fetches) packageFor(code);
    // The bundled code must pass validCode before it becomes a package.
    if (!bundled.empty() && validCode(bundledMeta.code)) packageFor(bundledMeta.code);
    for (auto& [_, p] : packages) refresh(p);
  }

  // ---- the catalogue

  void readCatalogue(const Record& reply) {
    // Only the order is cleared; packages that vanish from the new catalogue keep their last
    // catalogue fields and are listed later under their own province.
    catalogue.clear();
    if (!reply.contains("provinces") || !reply["provinces"].is_array()) return;
    for (const auto& province : reply["provinces"]) {
      if (!province.is_object() || !province.contains("cities") || !province["cities"].is_array()) continue;
      const std::string provinceName = base::textOf(province, "name");
      std::vector<std::string> codes;
      for (const auto& city : province["cities"]) {
        if (!city.is_object()) continue;
        const std::string code = base::textOf(city, "code");
        const std::string sha = base::textOf(city, "sha256");
        // A missing or non-integer size becomes -1 and a missing version 0, so both entries are
        // skipped below.
        const auto size = city.contains("size") && city["size"].is_number_integer() ? city["size"].get<std::int64_t>()
                                                                                    : std::int64_t{-1};
        const int version =
            city.contains("version") && city["version"].is_number_integer() ? city["version"].get<int>() : 0;
        if (!validCode(code) || !validSha256(sha) || size < 0 || version <= 0) {
          base::logWarning("offline maps: catalogue entry skipped");
          continue;
        }
        auto package = packageFor(code);
        {
          std::lock_guard lock(package->mutex_);
          auto& f = package->fields_;
          f.name = base::textOf(city, "name");
          // A city's own province overrides the name of the province it is listed under.
          f.province = base::textOf(city, "province", provinceName);
          f.version = version;
          f.size = size;
          f.sha256 = sha;
          // Stored as given; urlFor() decides whether it is used.
          f.url = base::textOf(city, "url");
        }
        codes.push_back(code);
      }
      // A province whose cities were all skipped is still listed, with no cities.
      catalogue.emplace_back(provinceName, std::move(codes));
    }
  }

  // The package's address on the geographic service, with the key. The key
  // goes only to the configured service: an address elsewhere is not taken.
  std::string urlFor(const std::string& code, const std::string& given) const {
    std::string path = given;
    // A relative path such as "pkg/bj.citypack" is kept; an empty one, one with a scheme or one
    // starting with "/" is replaced by the default query.
    if (path.empty() || path.find("://") != std::string::npos || path.rfind("/", 0) == 0)
      path = "offline/package?code=" + net::percentEncode(code);
    std::string url = client->urlFor(path);
    // "pkg/bj.citypack" gains "?key=…", while the default "offline/package?code=bj" gains
    // "&key=…".
    url += path.find('?') == std::string::npos ? '?' : '&';
    return url + "key=" + net::percentEncode(key);
  }

  // ---- downloads

  int transferring() const {
    return static_cast<int>(std::count_if(jobs.begin(), jobs.end(), [](const auto& kv) {
      return kv.second->phase == OfflineDownloadJob::Phase::Transferring;
    }));
  }

  void pump() {
    // Starts queued jobs in FIFO order while fewer than kMaxTransfers are transferring; callers
    // call it whenever a job leaves that phase.
    while (!waiting.empty() && transferring() < kMaxTransfers) {
      JobRef job = waiting.front();
      waiting.pop_front();
      start(job);
    }
  }

  void start(const JobRef& job) {
    const std::string code = job->package->code();
    // Set first, so transferring() counts this job even on the shortcut below.
    job->phase = OfflineDownloadJob::Phase::Transferring;
    std::error_code ec;
    std::int64_t have = fileSize(partialPath(code));
    // A partial file larger than the expected size cannot be this version, so it is discarded and
    // the transfer starts from zero.
    if (have > job->fetch.size) {  // more than the whole file: it cannot be this version
      fs::remove(partialPath(code), ec);
      have = 0;
    }
    // Posted to the main loop, so Started follows the Waiting report that download() posted
    // earlier.
    base::postMain([job, info = infoOf(have, job->fetch.size)] { job->send(OfflineDownloadStatus::Started, info); });
    if (have == job->fetch.size && have > 0) {
      // Everything arrived before the last run ended: only the check is left.
      fs::rename(partialPath(code), stagedPath(code), ec);
      // Even this shortcut ends through transferEnded() on the main loop, so both paths run the
      // same check.
      base::postMain([weak = weak_from_this(), job, ec] {
        if (auto self = weak.lock())
          self->transferEnded(job,
                              ec ? net::Error::make(net::error_code::kUnknown, "cannot move the file") : net::Error{});
      });
      return;
    }
    net::DownloadRequest request{urlFor(code, job->package->fields().url), stagedPath(code)};
    if (transferTimeout > 0) request.timeoutSeconds = transferTimeout;
    // Past the catalogue's size it cannot be the package: stopped before it fills the disk.
    request.maxBytes = job->fetch.size;
    // Progress holds the job weakly, so a running transfer does not keep a job alive; completion
    // holds it strongly.
    std::weak_ptr<OfflineDownloadJob> weakJob = job;
    const std::int64_t size = job->fetch.size;
    job->transfer = net::FileDownload::start(
        std::move(request),
        [weakJob, size](std::int64_t received, std::int64_t expected) {
          auto job = weakJob.lock();
          if (!job) return;
          // When the server gives no length, the catalogue's size is used: 250 received of 1000
          // shows 25%.
          if (expected <= 0) expected = size;
          {
            std::lock_guard lock(job->package->mutex_);
            job->package->fields_.downloaded = received;
          }
          job->progress(infoOf(received, expected));
        },
        [weak = weak_from_this(), job](const net::Error& error) {
          if (auto self = weak.lock()) self->transferEnded(job, error);
        });
  }

  // A package paused and downloaded again has a new job, so callbacks of the old one fail this
  // test and are ignored.
  bool current(const JobRef& job) const {
    auto it = jobs.find(job->package->code());
    return it != jobs.end() && it->second == job;
  }

  void transferEnded(const JobRef& job, const net::Error& error) {
    // stopJob() has already erased the job and posted its last report, so a cancel callback ends
    // here.
    if (!current(job)) return;  // stopped: its last report has been sent
    const std::string code = job->package->code();
    job->transfer.reset();
    if (!error.ok()) {
      jobs.erase(code);
      // Nothing kept (a range the server cannot give removes the partial file):
      // the package is not partly downloaded.
      std::error_code ec;
      // Only a missing or empty partial file forgets the fetch; any bytes kept leave the package
      // Partial for a resume.
      if (fileSize(partialPath(code)) == 0) {
        fs::remove(partialPath(code), ec);
        fetches.erase(code);
      }
      saveState();
      refresh(job->package);
      base::logWarning("offline maps: download of {} failed ({}: {})", code, error.code, error.message);
      // A cancelled transfer reports Cancelled; other failures map through statusForError(). This
      // is the job's last report.
      job->send(error.cancelled() ? OfflineDownloadStatus::Cancelled : statusForError(error),
                infoOf(job->package->downloadedSize(), job->fetch.size), true);
      pump();
      return;
    }
    // Installing no longer counts as transferring, so the next waiting job can start while this
    // one is hashed.
    job->phase = OfflineDownloadJob::Phase::Installing;
    pump();
    // The hash runs on the background queue and the Installing report is sent from there; the
    // result is handed back to the main loop.
    base::dispatchBackground([weak = weak_from_this(), job, staged = stagedPath(code)] {
      const auto size = job->fetch.size;
      job->send(OfflineDownloadStatus::Installing, infoOf(size, size));
      auto sha = crypto::sha256FileHex(staged);
      base::postMain([weak, job, sha] {
        // A failed hash becomes "", which never equals a valid checksum, so it is treated as
        // damaged.
        if (auto self = weak.lock()) self->install(job, sha.value_or(""));
      });
    });
  }

  void install(const JobRef& job, const std::string& sha) {
    const std::string code = job->package->code();
    std::error_code ec;
    // remove() erased the job while it was being hashed; the staged file is discarded.
    if (!current(job)) {  // deleted while it was being checked
      fs::remove(stagedPath(code), ec);
      return;
    }
    // The job and the fetch are forgotten before any outcome, so no path below leaves the package
    // Partial.
    jobs.erase(code);
    fetches.erase(code);
    const auto size = job->fetch.size;
    if (sha != job->fetch.sha256) {
      // Damaged on the way (or not the package at all): nothing of it is kept.
      fs::remove(stagedPath(code), ec);
      fs::remove(partialPath(code), ec);
      saveState();
      refresh(job->package);
      base::logWarning("offline maps: {} arrived damaged, not installed", code);
      job->send(OfflineDownloadStatus::ChecksumError, infoOf(0, size), true);
      return;
    }
    // The state forgets the download before the file moves: a process that
    // ends in between leaves an unchecked staged file, which the next start
    // removes, and never an installed package listed as partly downloaded.
    const bool wasDeleted = bundledDeleted.erase(code) > 0;
    saveState();
    // One rename: the old version stays whole until the new one replaces it.
    fs::rename(stagedPath(code), installedPath(code), ec);
    if (ec) {
      fs::remove(stagedPath(code), ec);
      if (wasDeleted) bundledDeleted.insert(code);
      saveState();
      refresh(job->package);
      job->send(OfflineDownloadStatus::DiskError, infoOf(0, size), true);
      return;
    }
    // The metadata is read again so that refresh() sees the new version.
    installed[code] = readPackageMeta(installedPath(code));
    refresh(job->package);
    // Done is not the last report; MapDataChanged follows only after the notification has been
    // posted.
    job->send(OfflineDownloadStatus::Done, infoOf(size, size));
    base::NotificationCenter::defaultCenter().post(kMapDataChangedNotification);
    job->send(OfflineDownloadStatus::MapDataChanged, infoOf(size, size), true);
  }

  // Ends a waiting or transferring download with a last report; true when there was one.
  bool stopJob(const std::string& code, OfflineDownloadStatus status, bool alsoInstalling) {
    auto it = jobs.find(code);
    if (it == jobs.end()) return false;
    JobRef job = it->second;
    if (job->phase == OfflineDownloadJob::Phase::Installing && !alsoInstalling) return false;
    // stop() comes before cancel() so that no progress report slips in after the final one.
    job->stop();
    if (job->transfer) job->transfer->cancel();
    job->transfer.reset();
    waiting.erase(std::remove(waiting.begin(), waiting.end(), job), waiting.end());
    // Once erased, the job fails current(), and its cancel callback in transferEnded() does
    // nothing.
    jobs.erase(it);
    const auto info = infoOf(fileSize(partialPath(code)), job->fetch.size);
    // Posted to the main loop, so the final report comes after reports already posted, such as
    // Waiting or Started.
    base::postMain([job, status, info] { job->send(status, info, true); });
    return true;
  }
};

// Only services made afterwards use these; shared() reads them once, on its first call.
void OfflineMapService::setDefaults(std::string geoBaseAddress, std::string key) {
  std::lock_guard lock(defaults().mutex);
  defaults().base = std::move(geoBaseAddress);
  defaults().key = std::move(key);
}

std::shared_ptr<OfflineMapService> OfflineMapService::shared() {
  // Made on the first call; the defaults set later do not change it.
  static std::shared_ptr<OfflineMapService> service = std::make_shared<OfflineMapService>();
  return service;
}

OfflineMapService::OfflineMapService()
    : OfflineMapService(
          [] {
            std::lock_guard lock(defaults().mutex);
            return defaults().base;
          }(),
          [] {
            std::lock_guard lock(defaults().mutex);
            return defaults().key;
          }()) {}

// The bundled metadata is read first because refresh() uses it. Permissions are narrowed before
// any file is read, loadState() precedes recoverStaged(), which needs fetches, and refreshAll()
// comes last.
OfflineMapService::OfflineMapService(std::string geoBaseAddress, std::string key) : impl_(std::make_shared<Impl>()) {
  impl_->base = std::move(geoBaseAddress);
  impl_->key = std::move(key);
  impl_->client = std::make_shared<net::HttpClient>(impl_->base);
  if (!impl_->bundled.empty()) impl_->bundledMeta = readPackageMeta(impl_->bundled);
  impl_->makeFilesPrivate();
  impl_->loadState();
  impl_->recoverStaged();
  impl_->scanInstalled();
  impl_->refreshAll();
}

// A service that goes stops its transfers; their partial files stay.
OfflineMapService::~OfflineMapService() {
  // Jobs get no last report here; transfer callbacks that come later find the Impl gone and do
  // nothing.
  for (auto& [_, job] : impl_->jobs) {
    job->stop();
    if (job->transfer) job->transfer->cancel();
  }
}

void OfflineMapService::setTimeout(double seconds) {
  impl_->transferTimeout = seconds;
  // The catalogue request gets the value, or 60 seconds when it is 0 or less; transfers get it
  // only when it is positive.
  impl_->client->setTimeout(seconds > 0 ? seconds : 60);
}

void OfflineMapService::reloadCatalogue(std::function<void(bool ok)> done) {
  // The key goes as a query parameter; the callback holds the Impl weakly.
  impl_->client->get("offline/catalogue", {{"key", impl_->key}},
                     [weak = std::weak_ptr<Impl>(impl_), done = std::move(done)](const net::Response& response) {
                       auto self = weak.lock();
                       const Record& reply = response.json();
                       // An answer without its list would empty the listing: it counts as a failure.
                       const bool ok = self && response.ok() && base::textOf(reply, "status") == "1" &&
                                       reply.is_object() && reply.contains("provinces") &&
                                       reply["provinces"].is_array();
                       if (ok) {
                         self->readCatalogue(reply);
                         self->refreshAll();
                       } else if (self) {
                         base::logWarning("offline maps: the catalogue could not be read ({})", response.error.code);
                       }
                       // Called even when the service has gone, then with false.
                       if (done) done(ok);
                     });
}

std::vector<OfflineProvince> OfflineMapService::provinces() const {
  // Refreshes first, so each status is current as of this call.
  impl_->refreshAll();
  std::vector<OfflineProvince> out;
  std::set<std::string> listed;
  for (const auto& [name, codes] : impl_->catalogue) {
    OfflineProvince province{name, {}};
    for (const auto& code : codes)
      if (listed.insert(code).second) province.cities.push_back(impl_->packages.at(code));
    out.push_back(std::move(province));
  }
  // Packages only this device knows, under their own provinces.
  for (const auto& [code, package] : impl_->packages) {
    if (listed.count(code)) continue;
    const std::string provinceName = package->province();
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.name == provinceName; });
    if (it == out.end()) it = out.insert(out.end(), OfflineProvince{provinceName, {}});
    it->cities.push_back(package);
  }
  return out;
}

// Never creates a package; an unknown code gives null.
OfflinePackageRef OfflineMapService::package(const std::string& code) const {
  auto it = impl_->packages.find(code);
  if (it == impl_->packages.end()) return nullptr;
  impl_->refresh(it->second);
  return it->second;
}

bool OfflineMapService::download(const OfflinePackageRef& package, Report report) {
  if (!package) return false;
  auto it = impl_->packages.find(package->code());
  // The object must be the very one stored for its code, and no job may already exist for it.
  if (it == impl_->packages.end() || it->second != package || impl_->jobs.count(package->code())) return false;
  const std::string code = package->code();
  impl_->refresh(package);
  const auto f = package->fields();
  // Needs a checksum from the catalogue or a remembered fetch; NotDownloaded, Partial and
  // UpdateAvailable may all start.
  if (f.sha256.empty() || f.status == OfflineItemStatus::Installed) return false;

  Fetch fetch{f.version, f.size, f.sha256, f.name, f.province};
  auto known = impl_->fetches.find(code);
  // A partial file left by a fetch with another checksum belongs to another version and is
  // removed.
  if (known != impl_->fetches.end() && known->second.sha256 != fetch.sha256) {
    // The partial file belongs to another version: start again.
    std::error_code ec;
    fs::remove(impl_->partialPath(code), ec);
  }
  impl_->fetches[code] = fetch;
  // The fetch is saved before the job starts, so a process that ends mid-transfer lists the
  // package as Partial in the next run.
  impl_->saveState();

  auto job = std::make_shared<OfflineDownloadJob>();
  job->package = package;
  job->report = std::move(report);
  job->fetch = fetch;
  impl_->jobs[code] = job;
  impl_->refresh(package);
  base::postMain(
      [job, info = infoOf(package->downloadedSize(), fetch.size)] { job->send(OfflineDownloadStatus::Waiting, info); });
  impl_->waiting.push_back(job);
  impl_->pump();
  return true;
}

void OfflineMapService::pause(const OfflinePackageRef& package) {
  // Only a waiting or transferring job is stopped; an installing one runs on, and nothing is
  // refreshed.
  if (!package || !impl_->stopJob(package->code(), OfflineDownloadStatus::Paused, false)) return;
  impl_->refresh(package);
  impl_->pump();
}

void OfflineMapService::remove(const OfflinePackageRef& package) {
  if (!package) return;
  const std::string code = package->code();
  // Stops even a download being installed; install() then discards its staged file.
  impl_->stopJob(code, OfflineDownloadStatus::Cancelled, true);
  std::error_code ec;
  fs::remove(impl_->partialPath(code), ec);
  fs::remove(impl_->stagedPath(code), ec);
  // changed is true only when an installed file went or the bundled copy was hidden; the bundled
  // file itself is never deleted.
  bool changed = fs::remove(impl_->installedPath(code), ec);
  impl_->installed.erase(code);
  impl_->fetches.erase(code);
  if (impl_->bundledHas(code)) {
    impl_->bundledDeleted.insert(code);
    changed = true;
  }
  impl_->saveState();
  impl_->refresh(package);
  if (changed) base::NotificationCenter::defaultCenter().post(kMapDataChangedNotification);
  impl_->pump();
}

void OfflineMapService::cancelAll() {
  std::vector<std::string> codes;
  // The codes are copied first because stopJob() erases from jobs. Every waiting job is stopped
  // too, so the queue is left empty and there is nothing to pump.
  for (const auto& [code, _] : impl_->jobs) codes.push_back(code);
  for (const auto& code : codes)
    if (impl_->stopJob(code, OfflineDownloadStatus::Cancelled, false)) impl_->refresh(impl_->packages.at(code));
}

}  // namespace platform::map
