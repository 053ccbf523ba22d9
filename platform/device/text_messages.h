#pragma once
// The phone's subscriber identity and its text-message composer.
//
// Carrier: the SIM's mobile country code (MCC) and mobile network code (MNC)
// as the phone gives them, texts of digits ("460", "00"), or nothing when the
// device has no SIM. The stand-in starts with 460/00; tests and the window
// set another SIM or none.
//
// Composer: the app hands a draft (one or more recipients, a body, the tint
// of the composer's navigation bar) to present(); the composer then shows
// modally until it is finished once, as sent, cancelled or failed: by the
// window's sheet (its Send and Cancel, through the presentation hook) or by a
// test that chooses the outcome with finish(). The finished callback runs on
// the main loop, never inside finish(); the app dismisses the composer there.
// What is sent is appended to the sandbox's outbox file, one JSON object a
// line (`to`, `body`, `sent` on the process clock), each line whole or not
// there at all; nothing leaves this machine.
//
// Main thread only.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/color.h"

namespace platform::device {

struct CarrierInfo {
  std::string mobileCountryCode;
  std::string mobileNetworkCode;
};

class Carrier {
 public:
  // Nothing without a SIM.
  static std::optional<CarrierInfo> current();
  static void setCurrent(std::optional<CarrierInfo> carrier);
  // Back to the stand-in's SIM, 460/00.
  static void reset();
};

enum class MessageComposeResult { Cancelled, Sent, Failed };

struct TextMessageDraft {
  std::vector<std::string> recipients;
  std::string body;
  platform::base::Color barTintColor = platform::base::Color::black();
  bool animated = true;
};

class MessageComposer {
 public:
  using Finished = std::function<void(MessageComposeResult)>;

  // Whether this device can send text messages (true unless set otherwise).
  static bool canSendText();
  static void setCanSendText(bool can);

  // Shows the draft modally. False, and nothing shows, when the device
  // cannot send texts or a composer is already up.
  static bool present(TextMessageDraft draft, Finished finished);
  // The draft shown now, if any.
  static const std::optional<TextMessageDraft>& presented();
  // Ends the composer with that outcome (a sent message goes to the outbox);
  // the callback follows on the main loop. False when none is up or it has
  // already finished.
  static bool finish(MessageComposeResult result);
  // Takes the composer away (the app does, once it has finished).
  static void dismiss(bool animated);

  // The window's sheet: shown on present, taken away on dismiss.
  using PresentHook = std::function<void(const TextMessageDraft&)>;
  using DismissHook = std::function<void(bool animated)>;
  static void setHooks(PresentHook present, DismissHook dismiss);

  // <sandbox root>/Messages/outbox.jsonl
  static std::filesystem::path outboxFile();
  // The drafts sent, oldest first, as the outbox holds them.
  static std::vector<TextMessageDraft> sentMessages();

  // Can send, nothing up, no hooks (the outbox file stays).
  static void reset();
};

}  // namespace platform::device
