#pragma once
// The stand-in server's outgoing mail: instead of sending, it appends each
// mail to a file in its data folder, one JSON object a line
// ({"to","subject","body","sent"}), where tests and the simulator read it.
// A mail is in the file whole or not at all, even when the server is killed
// while it writes.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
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

  // Appends one mail. Throws when the file cannot be written.
  void send(const Mail& mail);
  // Drops the mails sent before `sent` (seconds since the epoch), so that the
  // file keeps only recent mail. Throws when the file cannot be rewritten.
  void forgetBefore(std::int64_t sent);
  // Every mail sent so far, oldest first; unreadable lines are skipped.
  std::vector<Mail> all() const;
  // The mails to one address (compared without regard to ASCII case).
  std::vector<Mail> to(std::string_view address) const;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
};

}  // namespace citysim
