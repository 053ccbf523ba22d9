/*
 * add posts a map's fields to the configured favourite-add method. Once the reply arrives, the map
 * passes it to answer, which sorts it into one of four outcomes and raises the matching alert,
 * showing nothing for a lapsed login.
 */
#include "src/map/PlaceFavourite.h"

#include <nlohmann/json.hpp>

#include "src/Network/Account.h"
#include "src/Network/AppConfig.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"

namespace placefavourite {

void add(const platform::base::Record& fields, Completion done) {
  Account::postRequestInfo(fields, appConfig().getWebServiceAdd(), std::move(done));
}

Outcome answer(const platform::base::Record& reply, const platform::net::Error& error,
               const std::optional<AlertText>& savedText) {
  // A transport error is checked first, and the reply is not read.
  if (!error.ok()) {
    if (Account::failureShowsAlert(error)) Account::showNetworkAlert();
    return Outcome::Failed;
  }
  if (Account::isSuccess(reply)) {
    ExamplesOfobjects::showMessageAlert(savedText ? *savedText
                                                  : AlertText::key(platform::base::textOf(reply, "message")));
    return Outcome::Saved;
  }
  // Success is tested before a lapsed login, so a successful reply never prompts a login.
  if (Account::isLoginLapsed(reply)) return Outcome::LoginLapsed;
  const auto errors = reply.find("errors");
  // When errors is missing or is not an object, the alert uses empty text.
  ExamplesOfobjects::showMessageAlert(AlertText::key(
      errors != reply.end() && errors->is_object() ? platform::base::textOf(*errors, "ERRORS_MSG", "") : ""));
  return Outcome::Refused;
}

}  // namespace placefavourite
