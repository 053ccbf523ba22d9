#pragma once
// The stand-in server's outgoing mail: instead of sending, it appends each
// mail to a file in its data folder, one JSON object a line
// ({"to","subject","body","sent"}), where tests and the simulator read it.
// A mail is in the file whole or not at all, even when the server is killed
// while it writes.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace citysim {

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
  // Hands one mail to the mailbox's own thread, which appends it, and drops
  // mail older than `kept` seconds, reading the file for that at most 24
  // times in `kept` (of the mails' times): the caller never waits on the
  // file, and a mail costs no reading of the mail before it.
  void post(Mail mail, std::int64_t kept);
  // Waits until every posted mail is in the file.
  void flush() const;
  // How often the whole file has been read to drop old mail.
  int rewrites() const;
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
  // forgetBefore, answering the time of the oldest mail kept.
  std::int64_t keepSince(std::int64_t sent);

  std::filesystem::path file_;
  mutable std::mutex mutex_;  // the file

  // The posted mail and the thread that writes it, started on the first post.
  mutable std::mutex queueMutex_;
  mutable std::condition_variable changed_;
  std::deque<std::pair<Mail, std::int64_t>> queue_;
  bool writing_ = false;
  bool stopping_ = false;
  std::int64_t forgotAt_ = 0;
  std::int64_t oldest_ = 0;  // of the mail in the file, as last read
  bool forgot_ = false;
  int rewrites_ = 0;
  std::thread writer_;
};

}  // namespace citysim
