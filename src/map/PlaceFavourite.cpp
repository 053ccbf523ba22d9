#include "src/map/PlaceFavourite.h"

#include <nlohmann/json.hpp>

#include "src/Network/Account.h"
#include "src/Network/AppConfig.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"

namespace placefavourite {

void add(const platform::base::Record& fields, Completion done) {
  Account::postRequestInfo(fields, appConfig().getWebServiceAdd(), std::move(done));
}

Outcome answer(const platform::base::Record& reply, const platform::net::Error& error,
               const std::optional<AlertText>& savedText) {
  const auto outcome = ReplyOutcome::of(reply, error);
  // The map prompts for the login itself; a refusal says the server's ERRORS_MSG.
  if (showReply(outcome, nullptr,
                {.lapsed = ReplyShow::nothing(), .refused = ReplyShow::alert(AlertText::key(outcome.errorsMessage))})) {
    ExamplesOfobjects::showMessageAlert(savedText ? *savedText : AlertText::key(outcome.message));
    return Outcome::Saved;
  }
  switch (outcome.kind) {
    case ReplyOutcome::Case::Cancelled:
    case ReplyOutcome::Case::Failed:
      return Outcome::Failed;
    case ReplyOutcome::Case::LoginLapsed:
      return Outcome::LoginLapsed;
    default:
      return Outcome::Refused;
  }
}

}  // namespace placefavourite
