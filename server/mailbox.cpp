#include "server/mailbox.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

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

void Mailbox::send(const Mail& mail) {
  nlohmann::json line = {{"to", mail.to}, {"subject", mail.subject}, {"body", mail.body}, {"sent", mail.sent}};
  std::lock_guard guard(mutex_);
  if (!platform::store::appendLine(file_, line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)))
    throw std::runtime_error("cannot write the mailbox");
}

void Mailbox::forgetBefore(std::int64_t sent) {
  std::lock_guard guard(mutex_);
  std::string kept;
  bool dropped = false;
  for (const std::string& line : platform::store::readLines(file_)) {
    auto record = nlohmann::json::parse(line, nullptr, false);
    const auto at = record.is_object() ? record.find("sent") : record.end();
    if (at != record.end() && at->is_number_integer() && at->get<std::int64_t>() < sent) {
      dropped = true;
      continue;
    }
    kept.append(line).push_back('\n');
  }
  if (dropped && !platform::store::writeFileAtomically(file_, kept)) throw std::runtime_error("cannot write the mailbox");
}

std::vector<Mail> Mailbox::all() const {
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
