#pragma once
// The offline-map service: the city packages the server offers, grouped by
// province, and their download, pause, update and deletion.
//
// Threads: call the service from the main thread only. A download runs in
// the background; its reports may come on any thread (progress on the
// transfer's thread, "installing" on the background queue, the others on
// the main loop), so a receiver that touches views hands each report to the
// main loop. The reports of one download never overlap and come in order.
// A service that is destroyed stops its transfers without further reports.
//
// Files, all in installedPackagesFolder(): an installed package is
// <code>.citypack; a download in progress writes <code>.incoming.download
// and becomes <code>.citypack only once the SHA-256 of the whole file matches
// the catalogue's, by one rename. offline-state.json remembers what a download
// is fetching (version, size, checksum) so that a package paused or cut off
// by the end of the process lists as partly downloaded in the next run and
// resumes from the partial file's size.
// The folder and its files are the app's alone (0700 and 0600); a service
// narrows what an older build left wider when it is made.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::map {

// A package's state in a listing.
enum class OfflineItemStatus {
  NotDownloaded = 0,    // nothing installed (or only the bundled copy, deleted by the user)
  Partial = 1,          // a download has begun: running, paused or cut off
  Installed = 2,        // installed at the catalogue's version (or newer)
  UpdateAvailable = 3,  // installed, the catalogue offers a newer version
};

// What a download report says.
enum class OfflineDownloadStatus {
  Waiting = 0,         // queued behind other downloads
  Started = 1,         // the transfer begins
  Progress = 2,        // bytes arrived
  Done = 3,            // installed
  Paused = 4,          // pause(): the partial file stays for a resume
  Installing = 5,      // the whole file arrived and is being checked
  MapDataChanged = 6,  // after Done: kMapDataChangedNotification has been posted
  Cancelled = 7,       // cancelAll() or deletion: the partial file stays (deletion removes it)
  NetworkError = 8,    // no connection, time-out, connection lost
  ServerError = 9,     // the server refused or sent something other than the package
  ChecksumError = 10,  // the file arrived whole but its SHA-256 does not match: nothing installed, partial removed
  DiskError = 11,      // the file could not be written or moved into place
};

struct OfflineDownloadInfo {
  std::int64_t received = 0;  // bytes of the whole file present so far
  std::int64_t expected = 0;  // size of the whole file, 0 when unknown
  int percent = 0;            // received of expected, clamped to 0-100; 0 when expected is 0
};

// One city package as the service lists it. The service keeps one object per
// code for its whole life and updates it, so a screen may hold it and read
// it again at the next listing. Readable from any thread.
class OfflinePackage {
 public:
  explicit OfflinePackage(std::string code) : code_(std::move(code)) {}

  const std::string& code() const { return code_; }
  std::string name() const;
  std::string province() const;
  // The catalogue's version and size in bytes (what a download fetches).
  int version() const;
  std::int64_t size() const;
  // Bytes of the partial file; the whole size once installed.
  std::int64_t downloadedSize() const;
  OfflineItemStatus itemStatus() const;
  // The version installed (the bundled copy counts), 0 when none.
  int installedVersion() const;

 private:
  friend class OfflineMapService;
  struct Fields {
    std::string name, province, sha256, url;
    int version = 0;
    std::int64_t size = 0;
    std::int64_t downloaded = 0;
    OfflineItemStatus status = OfflineItemStatus::NotDownloaded;
    int installedVersion = 0;
  };
  Fields fields() const;
  const std::string code_;
  mutable std::mutex mutex_;
  Fields fields_;
};

using OfflinePackageRef = std::shared_ptr<OfflinePackage>;

struct OfflineProvince {
  std::string name;
  std::vector<OfflinePackageRef> cities;
};

class OfflineMapService {
 public:
  using Report = std::function<void(OfflineDownloadStatus status, const OfflineDownloadInfo& info)>;

  // The geographic service's base address (the configuration's
  // HttpServerGeoAddr) and the key sent with every request; services made
  // afterwards use them.
  static void setDefaults(std::string geoBaseAddress, std::string key);

  // The app's one service, made on first use from the defaults.
  static std::shared_ptr<OfflineMapService> shared();

  // Reads what is installed and offline-state.json; lists no catalogue
  // package until reloadCatalogue() has answered.
  OfflineMapService();
  OfflineMapService(std::string geoBaseAddress, std::string key);
  ~OfflineMapService();
  OfflineMapService(const OfflineMapService&) = delete;
  OfflineMapService& operator=(const OfflineMapService&) = delete;

  // Idle time-out of the catalogue request and of each transfer; 0 (the
  // default) leaves the HTTP client's for the catalogue and 20 s for transfers.
  void setTimeout(double seconds);

  // Asks the server's catalogue; done (may be empty) runs on the main loop,
  // once, with whether it was read. A failure (no answer, an error, or an
  // answer without a list of provinces) keeps the listing as it was.
  void reloadCatalogue(std::function<void(bool ok)> done = nullptr);

  // The catalogue's provinces in its order, then packages known only on this
  // device (installed or partly downloaded, the bundled one). The packages
  // are the live objects; the statuses are current as of this call.
  std::vector<OfflineProvince> provinces() const;
  OfflinePackageRef package(const std::string& code) const;

  // Starts or resumes the download of a package not installed at the
  // catalogue's version. False (and no report) when there is nothing to do:
  // an unknown package, one installed and current, one already downloading.
  // At most two transfers run at once; the others wait.
  bool download(const OfflinePackageRef& package, Report report);
  // Stops a waiting or running download (report Paused); the partial file
  // stays. A download already installing finishes.
  void pause(const OfflinePackageRef& package);
  // Stops its download (report Cancelled) and removes the installed file and
  // any partial file. Deleting the bundled package lists it as not
  // downloaded while the map goes on drawing the bundled file.
  void remove(const OfflinePackageRef& package);
  // Stops every waiting and running download (report Cancelled each); the
  // partial files stay.
  void cancelAll();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform::map
