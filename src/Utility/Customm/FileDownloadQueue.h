#pragma once
// A queue of resumable file downloads into <documents>/DownLoadFile, two at
// a time; the others wait their turn. A download that fails leaves its
// partial file, and adding the same file again continues where it stopped.
//
// Success and failure callbacks run on the main loop; the progress callback
// runs on the download's own thread, so a caller that updates views from it
// hands the work to the main loop. Destroying the queue cancels its downloads.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

class FileDownloadQueue {
 public:
  static constexpr std::size_t kMaxConcurrent = 2;
  static constexpr double kTimeout = 20;

  using Done = std::function<void()>;
  // (fraction of the file received, 0 to 1; expected size of the file in bytes)
  using Progress = std::function<void(float fraction, float expectedBytes)>;

  FileDownloadQueue();
  ~FileDownloadQueue();
  FileDownloadQueue(const FileDownloadQueue&) = delete;
  FileDownloadQueue& operator=(const FileDownloadQueue&) = delete;

  // <documents>/DownLoadFile
  static std::filesystem::path databaseFilePath();

  // Downloads address into DownLoadFile/<fileName>.<style>. Refused (false,
  // nothing called) when the name or the address is missing, or when the name
  // holds "/" or ".." and so could reach outside the folder.
  bool addFileDownOperationWithFileName(std::string_view fileName, std::string_view style, std::string_view address,
                                        Done success, Done failure, Progress progress);
  // Cancels the running downloads and drops the waiting ones; each gets its failure callback.
  void cancelAllDownLoad();

  std::size_t runningCount() const;
  std::size_t waitingCount() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};
