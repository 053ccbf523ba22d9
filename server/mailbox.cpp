#include "server/mailbox.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/base/log.h"
#include "platform/store/append_log.h"
#include "platform/store/atomic_file.h"
#include "server/store.h"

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

void Mailbox::sendFrom(Store& store, std::int64_t kept) {
  bool waits = false;
  {
    auto guard = store.lock();
    waits = store.prepare("SELECT 1 FROM outgoing_mail LIMIT 1").step();
  }
  std::lock_guard guard(queueMutex_);
  store_ = &store;
  kept_ = kept;
  if (waits) {
    waiting_ = true;
    if (!writer_.joinable()) writer_ = std::thread([this] { deliver(); });
  }
}

void Mailbox::queue(const Mail& mail) {
  if (!store_) throw std::logic_error("the mailbox sends from no store");
  store_->prepare("INSERT INTO outgoing_mail (recipient, subject, body, sent) VALUES (?1, ?2, ?3, ?4)")
      .bind(1, mail.to)
      .bind(2, mail.subject)
      .bind(3, mail.body)
      .bind(4, mail.sent)
      .run();
  {
    std::lock_guard guard(queueMutex_);
    waiting_ = true;
    if (!writer_.joinable()) writer_ = std::thread([this] { deliver(); });
  }
  // The thread reads the mail once the caller's transaction has committed
  // and the store is free; a mail rolled back is simply not there.
  changed_.notify_all();
}

void Mailbox::deliver() {
  std::unique_lock guard(queueMutex_);
  for (;;) {
    changed_.wait(guard, [&] { return stopping_ || waiting_; });
    // What waits is sent before stopping: a stop loses nothing either way,
    // but a caller that ends the server reads the file whole.
    if (!waiting_) return;
    waiting_ = false;
    writing_ = true;
    guard.unlock();
    while (deliverSome()) {
    }
    guard.lock();
    writing_ = false;
    changed_.notify_all();
  }
}

bool Mailbox::deliverSome() {
  // A few at a time: a burst costs its rows, not memory.
  constexpr int kBatch = 64;
  struct Waiting {
    std::int64_t id;
    Mail mail;
  };
  std::vector<Waiting> batch;
  try {
    auto guard = store_->lock();
    auto waiting = store_->prepare("SELECT id, recipient, subject, body, sent FROM outgoing_mail ORDER BY id LIMIT ?1");
    waiting.bind(1, kBatch);
    while (waiting.step())
      batch.push_back({waiting.integer(0), {waiting.text(1), waiting.text(2), waiting.text(3), waiting.integer(4)}});
  } catch (const std::exception& e) {
    platform::base::logError("mailbox: {}", e.what());
    return false;
  }
  if (batch.empty()) return false;
  // The file is written without the store, so requests go on meanwhile; each
  // mail leaves the store once it is in the file, so a kill sends at most
  // the one it came during again.
  for (const auto& [id, mail] : batch) {
    std::unique_lock guard(queueMutex_);
    // Old mail is dropped once some has aged past `kept`, and the whole file
    // is read for it at most 24 times in `kept`.
    const bool forget =
        !forgot_ || (oldest_ < mail.sent - kept_ && mail.sent - forgotAt_ >= std::max<std::int64_t>(1, kept_ / 24));
    std::int64_t oldest = oldest_;
    guard.unlock();
    try {
      send(mail);
      {
        auto stored = store_->lock();
        store_->prepare("DELETE FROM outgoing_mail WHERE id = ?1").bind(1, id).run();
      }
      if (forget) oldest = keepSince(mail.sent - kept_);
    } catch (const std::exception& e) {
      // It waits for the next mail or the next start.
      platform::base::logError("mailbox: {}", e.what());
      return false;
    }
    if (forget) {
      guard.lock();
      forgot_ = true;
      forgotAt_ = mail.sent;
      oldest_ = oldest;
    }
  }
  return static_cast<int>(batch.size()) == kBatch;
}

void Mailbox::flush() const {
  std::unique_lock guard(queueMutex_);
  changed_.wait(guard, [&] { return !waiting_ && !writing_; });
}

int Mailbox::reads() const { return reads_.load(); }

void Mailbox::send(const Mail& mail) {
  nlohmann::json line = {{"to", mail.to}, {"subject", mail.subject}, {"body", mail.body}, {"sent", mail.sent}};
  std::lock_guard guard(mutex_);
  if (!platform::store::appendLine(file_, line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)))
    throw std::runtime_error("cannot write the mailbox");
}

void Mailbox::forgetBefore(std::int64_t sent) { keepSince(sent); }

std::int64_t Mailbox::keepSince(std::int64_t sent) {
  std::lock_guard guard(mutex_);
  ++reads_;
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
  ++reads_;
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
