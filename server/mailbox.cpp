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

// Mails a pass takes from the store at most: what one append and one delete
// carry. Bounded so that the delete holds the store's lock briefly (about a
// millisecond) and a pass holds some hundred kilobytes.
constexpr int kBatch = 256;
constexpr const char* kOldestWaiting =
    "SELECT id, recipient, subject, body, sent FROM outgoing_mail ORDER BY id LIMIT ?1";
// A pass's mails are the oldest rows, so they are all the rows between its
// first and its last id: none came in between while it wrote (the mail it
// took is still there, so a new row's id is above its last).
constexpr const char* kDeleteDelivered = "DELETE FROM outgoing_mail WHERE id BETWEEN ?1 AND ?2";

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
    // Mail that comes soon after a pass waits for the rest of kGather to go
    // with what comes meanwhile: under a flood a pass a mail cost the
    // requests a sixth of their pace. Not when someone waits for it.
    changed_.wait_until(guard, lastPass_ + kGather, [&] { return stopping_ || flushing_ > 0; });
    // What waits is sent before stopping: a stop loses nothing either way,
    // but a caller that ends the server reads the file whole.
    if (!waiting_) return;
    lastPass_ = std::chrono::steady_clock::now();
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
  struct Waiting {
    std::int64_t id;
    Mail mail;
  };
  std::vector<Waiting> batch;
  try {
    auto guard = store_->lock();
    auto waiting = store_->prepare(kOldestWaiting);
    waiting.bind(1, kBatch);
    while (waiting.step())
      batch.push_back({waiting.integer(0), {waiting.text(1), waiting.text(2), waiting.text(3), waiting.integer(4)}});
  } catch (const std::exception& e) {
    platform::base::logError("mailbox: {}", e.what());
    return false;
  }
  if (batch.empty()) return false;
  const std::int64_t newest = std::ranges::max(batch, {}, [](const Waiting& w) { return w.mail.sent; }).mail.sent;
  std::unique_lock guard(queueMutex_);
  // Old mail is dropped once some has aged past `kept`, and the whole file
  // is read for it at most 24 times in `kept`.
  const bool forget =
      !forgot_ || (oldest_ < newest - kept_ && newest - forgotAt_ >= std::max<std::int64_t>(1, kept_ / 24));
  std::int64_t oldest = oldest_;
  guard.unlock();
  // The file is written without the store, so requests go on meanwhile: the
  // whole batch with one sync, then the batch leaves the store in one
  // statement (one short hold of the lock). A kill between the two sends
  // that batch again at the next start, never none of it.
  try {
    std::vector<Mail> mails;
    mails.reserve(batch.size());
    for (auto& waiting : batch) mails.push_back(std::move(waiting.mail));
    sendAll(mails);
    {
      auto stored = store_->lock();
      store_->prepare(kDeleteDelivered).bind(1, batch.front().id).bind(2, batch.back().id).run();
    }
    if (forget) oldest = keepSince(newest - kept_);
  } catch (const std::exception& e) {
    // It waits for the next mail or the next start.
    platform::base::logError("mailbox: {}", e.what());
    return false;
  }
  if (forget) {
    guard.lock();
    forgot_ = true;
    forgotAt_ = newest;
    oldest_ = oldest;
  }
  return static_cast<int>(batch.size()) == kBatch;
}

void Mailbox::flush() const {
  std::unique_lock guard(queueMutex_);
  ++flushing_;
  changed_.notify_all();
  changed_.wait(guard, [&] { return !waiting_ && !writing_; });
  --flushing_;
}

int Mailbox::reads() const { return reads_.load(); }

int Mailbox::appends() const { return appends_.load(); }

void Mailbox::send(const Mail& mail) { sendAll({&mail, 1}); }

void Mailbox::sendAll(std::span<const Mail> mails) {
  std::string text;
  for (const Mail& mail : mails) {
    nlohmann::json line = {{"to", mail.to}, {"subject", mail.subject}, {"body", mail.body}, {"sent", mail.sent}};
    text += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
  }
  std::lock_guard guard(mutex_);
  if (!platform::store::appendLines(file_, text)) throw std::runtime_error("cannot write the mailbox");
  ++appends_;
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
