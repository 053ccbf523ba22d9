// How every map tells what became of a place favourite: the alert (or none)
// and the outcome the map acts on, for each kind of answer.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ui/localization.h"
#include "src/Network/Account.h"
#include "src/map/PlaceFavourite.h"
#include "tests/src/app/support/app_test_env.h"

namespace {

using placefavourite::Outcome;
using platform::base::Record;
using platform::net::Error;
using platform::ui::localized;

// No state beyond the app environment: answer() is called directly, with no card.
class PlaceFavouriteTest : public hesha::test::AppTest {};

TEST_F(PlaceFavouriteTest, EachAnswerShowsItsAlertAndSaysWhatItWas) {
  struct Case {
    const char* name;
    Record reply;
    Error error;
    std::optional<AlertText> saved;
    Outcome outcome;
    std::string alert;  // the alert's message; "" when none shows
  };
  // Transport errors give Failed, and of those only the cancel shows nothing. A success shows the
  // given text as is, or else the server's message localized. A timeout gives LoginLapsed
  // silently, and an ERRORS_MSG gives Refused and shows that message.
  const Case cases[] = {
      {"no connection", Record::object(), Error::make(-1004, "refused"), std::nullopt, Outcome::Failed,
       localized(Account::kNetworkFailureText)},
      {"cancelled", Record::object(), Error::make(-999, "cancelled"), std::nullopt, Outcome::Failed, ""},
      {"saved, in the server's words",
       {{"success", true}, {"message", "Succeed to save as favourites."}},
       {},
       std::nullopt,
       Outcome::Saved,
       localized("Succeed to save as favourites.")},
      {"saved, in the map's words",
       {{"success", true}, {"message", "已收藏"}},
       {},
       AlertText::asIs("收藏好了"),
       Outcome::Saved,
       "收藏好了"},
      {"login lapsed", {{"success", false}, {"timeout", true}}, {}, std::nullopt, Outcome::LoginLapsed, ""},
      {"refused",
       {{"success", false}, {"errors", {{"ERRORS_MSG", "该地点已收藏"}}}},
       {},
       std::nullopt,
       Outcome::Refused,
       "该地点已收藏"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The outcome comes back for the map to act on; the alert is queued as a side effect.
    EXPECT_EQ(placefavourite::answer(c.reply, c.error, c.saved), c.outcome);
    // drain lets the queued alert appear before the alerts are counted.
    drain();
    if (c.alert.empty()) {
      EXPECT_TRUE(alerts().empty());
    } else {
      ASSERT_EQ(alerts().size(), 1u);
      EXPECT_EQ(alertTexts()[1], c.alert);
      // Each shown alert is closed and drained away so the next case starts with none.
      tapAlertButton(0);
      drain();
    }
  }
}

}  // namespace
