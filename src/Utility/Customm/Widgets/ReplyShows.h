#pragma once
// What a screen shows for each case of a city-server reply (ReplyOutcome):
// the screen says at the call, as data, what its case asks for (an alert with
// its text, the network alert, the logged-out prompt, a toast, nothing), and
// showReply shows it. The one place that turns a reply's case into what the
// user sees. Main thread only.
#include <functional>
#include <optional>
#include <utility>

#include "src/Network/Account.h"
#include "src/Network/ReplyOutcome.h"
#include "src/Utility/Customm/ScreenServices.h"

class ReplyShow {
 public:
  enum class Kind { Nothing, Proceed, Alert, ServerMessage, NetworkAlert, LoginPrompt, LoginPromptLeaving, Toast, Run };

  // The screen stays as it is.
  static ReplyShow nothing() { return ReplyShow(Kind::Nothing); }
  // The screen reads the reply as it reads a success (screens that take
  // whatever the server sends for this case).
  static ReplyShow proceed() { return ReplyShow(Kind::Proceed); }
  // "Alert", message, "OK".
  static ReplyShow alert(AlertText message) { return ReplyShow(Kind::Alert, std::move(message)); }
  // The alert with the server's `message`, the fallback key when it says nothing.
  static ReplyShow serverMessage(std::string fallbackKey = "") {
    return ReplyShow(Kind::ServerMessage, AlertText::key(std::move(fallbackKey)));
  }
  static ReplyShow networkAlert(Account::NetworkAlert kind = Account::NetworkAlert::TryLater) {
    ReplyShow show(Kind::NetworkAlert);
    show.network_ = kind;
    return show;
  }
  // The logged-out prompt; Cancel stays on the screen, or leaves it.
  static ReplyShow loginPrompt() { return ReplyShow(Kind::LoginPrompt); }
  static ReplyShow loginPromptLeaving() { return ReplyShow(Kind::LoginPromptLeaving); }
  // A short text over the screen that goes by itself.
  static ReplyShow toast(AlertText text) { return ReplyShow(Kind::Toast, std::move(text)); }
  // What no other shows: the screen's own action.
  static ReplyShow run(std::function<void()> action) {
    ReplyShow show(Kind::Run);
    show.action_ = [action = std::move(action)](const ReplyOutcome&) {
      if (action) action();
    };
    return show;
  }
  // The same, for an action that reads the outcome (the server's words).
  static ReplyShow run(std::function<void(const ReplyOutcome&)> action) {
    ReplyShow show(Kind::Run);
    show.action_ = std::move(action);
    return show;
  }

  Kind kind() const { return kind_; }
  // Shows it for outcome over screen (the prompt and the toast need one).
  void show(const ReplyOutcome& outcome, const ScreenRef& screen) const;

 private:
  explicit ReplyShow(Kind kind, AlertText text = {}) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  AlertText text_;
  Account::NetworkAlert network_ = Account::NetworkAlert::TryLater;
  std::function<void(const ReplyOutcome&)> action_;
};

// One row a screen: what each case but Ok shows. The defaults are the common
// ones; a screen names every case its own Part words otherwise.
struct ReplyShows {
  ReplyShow cancelled = ReplyShow::nothing();
  ReplyShow failed = ReplyShow::networkAlert();
  // Unset: as refused (an empty reply says no success).
  std::optional<ReplyShow> empty = std::nullopt;
  ReplyShow lapsed = ReplyShow::loginPrompt();
  ReplyShow refused = ReplyShow::nothing();

  // The same show for every case but ok.
  static ReplyShows every(const ReplyShow& show) {
    return {.cancelled = show, .failed = show, .empty = show, .lapsed = show, .refused = show};
  }
  // Nothing for any case: the screen keeps what it shows (refreshes, side requests).
  static ReplyShows quiet() { return every(ReplyShow::nothing()); }
  // Screens that read whatever answer comes, whose contents say what there is:
  // only no answer at all shows something.
  static ReplyShows anyAnswer(const ReplyShow& failed = ReplyShow::networkAlert(),
                              const ReplyShow& cancelled = ReplyShow::nothing()) {
    const auto reads = ReplyShow::proceed();
    return {.cancelled = cancelled, .failed = failed, .empty = reads, .lapsed = reads, .refused = reads};
  }
  // The same for an answer with something in it: no answer and an empty one show noAnswer.
  static ReplyShows anyContent(const ReplyShow& noAnswer) {
    const auto reads = ReplyShow::proceed();
    return {.cancelled = noAnswer, .failed = noAnswer, .empty = noAnswer, .lapsed = reads, .refused = reads};
  }
};

// Shows what shows gives for the outcome's case. True when the screen goes on
// to read the reply: it is ok, or its case proceeds.
bool showReply(const ReplyOutcome& outcome, const ScreenRef& screen, const ReplyShows& shows);
