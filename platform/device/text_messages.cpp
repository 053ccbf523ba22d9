/*
 * Keeps the SIM identity and a single modal text-message composer in one function-local state.
 * present() stores the draft and the callback and calls the present hook. finish() records the
 * outcome once, appends a sent draft to the outbox as a JSON line and posts the callback to the
 * main loop. dismiss() clears the draft and calls the dismiss hook. The calls go in that order: a
 * new present() is refused until dismiss() has cleared the shown draft. sentMessages() reads the
 * outbox back.
 */
#include "platform/device/text_messages.h"

#include <nlohmann/json.hpp>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/base/run_loop.h"
#include "platform/store/append_log.h"
#include "platform/store/sandbox.h"

namespace platform::device {

namespace {

const CarrierInfo kStandInSim{"460", "00"};

struct MessagesState {
  std::optional<CarrierInfo> carrier = kStandInSim;
  bool canSend = true;
  std::optional<TextMessageDraft> shown;
  MessageComposer::Finished finished;
  // Set by finish() and cleared by present(), so a second finish() on the same draft returns false
  // while that draft still shows.
  bool ended = false;  // finished once already
  MessageComposer::PresentHook presentHook;
  MessageComposer::DismissHook dismissHook;
};

MessagesState& messagesState() {
  static MessagesState s;
  return s;
}

void appendToOutbox(const TextMessageDraft& draft) {
  nlohmann::json line = {{"to", draft.recipients}, {"body", draft.body}, {"sent", platform::base::clock().now()}};
  // Invalid UTF-8 in a typed body would make dump() throw; replace it rather than lose the message.
  if (!platform::store::appendLine(MessageComposer::outboxFile(),
                                   line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)))
    platform::base::logWarning("text messages: the outbox cannot be written");
}

}  // namespace

std::optional<CarrierInfo> Carrier::current() { return messagesState().carrier; }
void Carrier::setCurrent(std::optional<CarrierInfo> carrier) { messagesState().carrier = std::move(carrier); }
void Carrier::reset() { messagesState().carrier = kStandInSim; }

bool MessageComposer::canSendText() { return messagesState().canSend; }
void MessageComposer::setCanSendText(bool can) { messagesState().canSend = can; }

bool MessageComposer::present(TextMessageDraft draft, Finished finished) {
  auto& s = messagesState();
  // A draft that still shows, even one already finished, blocks a new present until dismiss()
  // clears it.
  if (!s.canSend || s.shown) return false;
  s.shown = std::move(draft);
  s.finished = std::move(finished);
  s.ended = false;
  if (s.presentHook) s.presentHook(*s.shown);
  return true;
}

const std::optional<TextMessageDraft>& MessageComposer::presented() { return messagesState().shown; }

bool MessageComposer::finish(MessageComposeResult result) {
  auto& s = messagesState();
  if (!s.shown || s.ended) return false;
  s.ended = true;
  if (result == MessageComposeResult::Sent) appendToOutbox(*s.shown);
  // The callback is moved into the posted task and the member is then nulled, so it runs once, on
  // the main loop, and never inside finish().
  platform::base::postMain([callback = std::move(s.finished), result] {
    if (callback) callback(result);
  });
  s.finished = nullptr;
  return true;
}

void MessageComposer::dismiss(bool animated) {
  auto& s = messagesState();
  if (!s.shown) return;
  // Clearing finished here drops the callback of a draft dismissed before finish(), so that
  // callback never runs.
  s.shown.reset();
  s.finished = nullptr;
  if (s.dismissHook) s.dismissHook(animated);
}

void MessageComposer::setHooks(PresentHook present, DismissHook dismiss) {
  messagesState().presentHook = std::move(present);
  messagesState().dismissHook = std::move(dismiss);
}

std::filesystem::path MessageComposer::outboxFile() {
  return platform::store::Sandbox::root() / "Messages" / "outbox.jsonl";
}

std::vector<TextMessageDraft> MessageComposer::sentMessages() {
  std::vector<TextMessageDraft> sent;
  for (const std::string& line : platform::store::readLines(outboxFile())) {
    // Parses without exceptions: a malformed line is not an object and is skipped, and missing or
    // mistyped fields leave the draft's defaults.
    auto record = nlohmann::json::parse(line, nullptr, false);
    if (!record.is_object()) continue;
    TextMessageDraft draft;
    if (auto to = record.find("to"); to != record.end() && to->is_array())
      for (const auto& number : *to)
        if (number.is_string()) draft.recipients.push_back(number.get<std::string>());
    if (auto body = record.find("body"); body != record.end() && body->is_string())
      draft.body = body->get<std::string>();
    sent.push_back(std::move(draft));
  }
  return sent;
}

void MessageComposer::reset() {
  auto& s = messagesState();
  s.canSend = true;
  s.shown.reset();
  s.finished = nullptr;
  s.ended = false;
  s.presentHook = nullptr;
  s.dismissHook = nullptr;
}

}  // namespace platform::device
