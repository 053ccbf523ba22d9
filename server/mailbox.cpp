#include "server/mailbox.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/base/log.h"
#include "platform/store/append_log.h"
#include "platform/store/atomic_file.h"

namespace citysim {

namespace {

bool sameAddress(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

Mailbox::Mailbox(std::filesystem::path file) : file_(std::move(file)) {}

Mailbox::~Mailbox() {
  {
    std::lock_guard guard(queueMutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void Mailbox::post(Mail mail, std::int64_t kept) {
  {
    std::lock_guard guard(queueMutex_);
    queue_.emplace_back(std::move(mail), kept);
    if (!writer_.joinable()) writer_ = std::thread([this] { deliver(); });
  }
  changed_.notify_all();
}

void Mailbox::deliver() {
  std::unique_lock guard(queueMutex_);
  for (;;) {
    changed_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    auto [mail, kept] = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    // Old mail is dropped once some has aged past `kept`, and the whole file
    // is read for it at most 24 times in `kept`.
    const bool forget =
        !forgot_ || (oldest_ < mail.sent - kept && mail.sent - forgotAt_ >= std::max<std::int64_t>(1, kept / 24));
    guard.unlock();
    std::int64_t oldest = oldest_;
    try {
      send(mail);
      if (forget) oldest = keepSince(mail.sent - kept);
    } catch (const std::exception& e) {
      platform::base::logError("mailbox: {}", e.what());
    }
    guard.lock();
    if (forget) {
      forgot_ = true;
      forgotAt_ = mail.sent;
      oldest_ = oldest;
      ++rewrites_;
    }
    writing_ = false;
    changed_.notify_all();
  }
}

void Mailbox::flush() const {
  std::unique_lock guard(queueMutex_);
  changed_.wait(guard, [&] { return queue_.empty() && !writing_; });
}

int Mailbox::rewrites() const {
  std::lock_guard guard(queueMutex_);
  return rewrites_;
}

void Mailbox::send(const Mail& mail) {
  nlohmann::json line = {{"to", mail.to}, {"subject", mail.subject}, {"body", mail.body}, {"sent", mail.sent}};
  std::lock_guard guard(mutex_);
  if (!platform::store::appendLine(file_, line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)))
    throw std::runtime_error("cannot write the mailbox");
}

void Mailbox::forgetBefore(std::int64_t sent) { keepSince(sent); }

std::int64_t Mailbox::keepSince(std::int64_t sent) {
  std::lock_guard guard(mutex_);
  std::string kept;
  bool dropped = false;
  std::int64_t oldest = std::numeric_limits<std::int64_t>::max();
  for (const std::string& line : platform::store::readLines(file_)) {
    auto record = nlohmann::json::parse(line, nullptr, false);
    const auto at = record.is_object() ? record.find("sent") : record.end();
    if (at != record.end() && at->is_number_integer() && at->get<std::int64_t>() < sent) {
      dropped = true;
      continue;
    }
    if (at != record.end() && at->is_number_integer()) oldest = std::min(oldest, at->get<std::int64_t>());
    kept.append(line).push_back('\n');
  }
  if (dropped && !platform::store::writeFileAtomically(file_, kept)) throw std::runtime_error("cannot write the mailbox");
  return oldest;
}

std::vector<Mail> Mailbox::all() const {
  flush();
  std::vector<Mail> mails;
  std::lock_guard guard(mutex_);
  for (const std::string& line : platform::store::readLines(file_)) {
    auto record = nlohmann::json::parse(line, nullptr, false);
    if (!record.is_object()) continue;
    try {
      mails.push_back({record.value("to", ""), record.value("subject", ""), record.value("body", ""),
                       record.value("sent", std::int64_t{0})});
    } catch (const nlohmann::json::exception&) {
      // A line written by hand with values of the wrong kind.
    }
  }
  return mails;
}

std::vector<Mail> Mailbox::to(std::string_view address) const {
  auto mails = all();
  std::erase_if(mails, [&](const Mail& m) { return !sameAddress(m.to, address); });
  return mails;
}

}  // namespace citysim
