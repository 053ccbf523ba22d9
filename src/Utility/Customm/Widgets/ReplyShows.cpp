/*
 * Turns a reply's case into what the user sees. showFor picks the ReplyShow a screen set for the
 * case, ReplyShow::show acts on its kind, and showReply reports whether the screen should go on
 * reading the reply.
 */
#include "src/Utility/Customm/Widgets/ReplyShows.h"

#include "platform/ui/view_controller.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"

void ReplyShow::show(const ReplyOutcome& outcome, const ScreenRef& screen) const {
  switch (kind_) {
    case Kind::Nothing:
    case Kind::Proceed:
      return;
    case Kind::Alert:
      ExamplesOfobjects::showMessageAlert(text_);
      return;
    case Kind::ServerMessage:
      ExamplesOfobjects::showMessageAlert(AlertText::fromServer(outcome.message, text_.text));
      return;
    case Kind::NetworkAlert:
      Account::showNetworkAlert(network_);
      return;
    case Kind::LoginPrompt:
      ExamplesOfobjects::userLoginOutPromtState(screen);
      return;
    case Kind::LoginPromptLeaving:
      ExamplesOfobjects::userLoginOutState(screen);
      return;
    case Kind::Toast:
      // Without a screen the toast is skipped.
      if (screen) showTextOnly(*screen, text_);
      return;
    case Kind::Run:
      if (action_) action_(outcome);
      return;
  }
}

namespace {

const ReplyShow& showFor(ReplyOutcome::Case kind, const ReplyShows& shows) {
  using Case = ReplyOutcome::Case;
  switch (kind) {
    case Case::Cancelled:
      return shows.cancelled;
    case Case::Failed:
      return shows.failed;
    case Case::Empty:
      return shows.empty ? *shows.empty : shows.refused;
    case Case::LoginLapsed:
      return shows.lapsed;
    case Case::Refused:
    case Case::Ok:
      break;
  }
  // Refused and Ok both end here; Ok never arrives from showReply, which returns first.
  return shows.refused;
}

}  // namespace

bool showReply(const ReplyOutcome& outcome, const ScreenRef& screen, const ReplyShows& shows) {
  if (outcome.ok()) return true;
  const ReplyShow& show = showFor(outcome.kind, shows);
  show.show(outcome, screen);
  // Only Proceed lets the screen go on; every other kind, Run included, stops it.
  return show.kind() == ReplyShow::Kind::Proceed;
}
