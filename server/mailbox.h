#pragma once
// The stand-in server's outgoing mail: instead of sending, it appends each
// mail to a file in its data folder, one JSON object a line
// ({"to","subject","body","sent"}), where tests and the simulator read it.
// A mail is in the file whole or not at all, even when the server is killed
// while it writes.
//
// Mail the server has promised waits in the store (its `outgoing_mail`
// table), written in the same transaction as what it tells of, until the
// mailbox's thread has appended it: a kill loses none of it, and what waits
// costs no memory. The next start sends what a kill left.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace citysim {

class Store;

struct Mail {
  std::string to;
  std::string subject;
  std::string body;
  std::int64_t sent = 0;  // seconds since the epoch

  bool operator==(const Mail&) const = default;
};

class Mailbox {
 public:
  static constexpr const char* kFileName = "mailbox.jsonl";

  explicit Mailbox(std::filesystem::path file);
  ~Mailbox();
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;

  // Appends one mail. Throws when the file cannot be written.
  void send(const Mail& mail);
  // Appends the mails in order with one sync, each whole or not at all
  // should the server be killed meanwhile. Throws when the file cannot be written.
  void sendAll(std::span<const Mail> mails);
  // Sends the mail that waits in the store's outgoing mail from now on (what
  // an earlier run left first), on the mailbox's own thread, and drops mail
  // older than `kept` seconds, reading the file for that at most 24 times in
  // `kept` (of the mails' times): a mail costs no reading of the mail before it.
  void sendFrom(Store& store, std::int64_t kept);
  // Keeps one mail in the store's outgoing mail, in the caller's transaction
  // (under store.lock()), and wakes the mailbox's thread, which appends it
  // once that has committed and then deletes it there: the caller never
  // waits on the file. The thread takes up to a few hundred waiting mails at
  // a time, appends them with one sync and deletes them in one statement, so
  // it keeps up with the requests that queue them. A kill between the append
  // and the delete sends that batch again at the next start, never none of
  // it. Needs sendFrom().
  void queue(const Mail& mail);
  // Waits until no mail waits in the store. Not under store.lock().
  void flush() const;
  // How often the whole file has been read, by any thread: to drop old mail,
  // or to list it (all(), to()).
  int reads() const;
  // How often mail has been appended (each append one sync of the file).
  int appends() const;
  // Drops the mails sent before `sent` (seconds since the epoch), so that the
  // file keeps only recent mail. Throws when the file cannot be rewritten.
  void forgetBefore(std::int64_t sent);
  // Every mail sent (and posted) so far, oldest first; unreadable lines are skipped.
  std::vector<Mail> all() const;
  // The mails to one address (compared without regard to ASCII case).
  std::vector<Mail> to(std::string_view address) const;
  const std::filesystem::path& file() const { return file_; }

 private:
  void deliver();
  // Appends the oldest waiting mails (a batch) and deletes them from the
  // store; false once fewer than a batch waited or a write failed.
  bool deliverSome();
  // forgetBefore, answering the time of the oldest mail kept.
  std::int64_t keepSince(std::int64_t sent);

  std::filesystem::path file_;
  mutable std::mutex mutex_;  // the file

  // The thread that sends the store's waiting mail, started when some waits.
  Store* store_ = nullptr;
  std::int64_t kept_ = 0;
  mutable std::mutex queueMutex_;
  mutable std::condition_variable changed_;
  // A pass begins at most this long after the one before, unless someone
  // waits for the mail (flush()): some hundred mails a pass under a flood.
  static constexpr std::chrono::milliseconds kGather{20};
  std::chrono::steady_clock::time_point lastPass_{};
  mutable int flushing_ = 0;  // callers of flush() waiting
  bool waiting_ = false;  // mail may wait in the store that no pass has seen
  bool writing_ = false;
  bool stopping_ = false;
  std::int64_t forgotAt_ = 0;
  std::int64_t oldest_ = 0;  // of the mail in the file, as last read
  bool forgot_ = false;
  mutable std::atomic<int> reads_ = 0;
  std::atomic<int> appends_ = 0;
  std::thread writer_;
};

}  // namespace citysim
