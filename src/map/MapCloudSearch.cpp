/*
 * Sends a cloud table search once any key fetch in progress has settled. If the service refuses
 * it, the key and table ids are fetched again and the search is sent exactly once more, with that
 * answer passed through as it is.
 */
#include "src/map/MapCloudSearch.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"

using platform::base::Record;

namespace mapcloud {

namespace {

constexpr const char* kKey = "LBS_AK";

std::string stored(std::string_view key) {
  auto value = appKeyValues().get(key);
  // The key and table id are read at each send, so the second send uses whatever the refetch
  // stored.
  return value && !platform::base::isMissingText(*value) ? *value : std::string();
}

void send(const std::string& tableKey, const Parameters& parameters, AccountCallback done) {
  Account::getConvinceMapDataInfo(parameters(stored(kKey), stored(tableKey)), std::move(done));
}

}  // namespace

bool refused(const Record& reply, const platform::net::Error& error) {
  // Only an answered request with an object reply whose status is not a true flag counts; a
  // network error or a reply without a status is passed on unchanged.
  return error.ok() && reply.is_object() && reply.contains("status") && !platform::base::isTrueFlag(reply, "status");
}

void search(std::string_view tableKey, Parameters parameters, AccountCallback done) {
  // The table key is copied into an owned string, because the caller's view may not outlive the
  // wait.
  auto table = std::make_shared<const std::string>(tableKey);
  auto build = std::make_shared<const Parameters>(std::move(parameters));
  auto answer = std::make_shared<AccountCallback>(std::move(done));
  ExamplesOfobjects::whenLBSKey([table, build, answer] {
    send(*table, *build, [table, build, answer](const Record& reply, const platform::net::Error& error) {
      if (!refused(reply, error)) {
        if (*answer) (*answer)(reply, error);
        return;
      }
      // The key or the table id it was asked with is not the service's (any more): fetch them, ask once more.
      ExamplesOfobjects::getLBSAKorTable([table, build, answer] {
        send(*table, *build, [answer](const Record& again, const platform::net::Error& failure) {
          if (*answer) (*answer)(again, failure);
        });
      });
    });
  });
}

}  // namespace mapcloud
