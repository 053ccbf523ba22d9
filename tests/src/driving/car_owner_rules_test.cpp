// The car owner's rules: plate, chassis and identity texts, the plate-type
// code, the carrier's number, the message body, the resend guard and the
// history file's removal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/text/dates.h"
#include "src/driving/CarOwnerRules.h"
#include "src/driving/QueriesDetailsViewController.h"

namespace {

using carowner::Carrier;
using platform::base::Record;

// The table fixes all three predicates on the same inputs, and no row expects more than one of
// them to hold. For example, "ab_12" passes only as a plate, so lower case and an underscore are
// accepted there. Four characters ("AB12"), a space, a hyphen and a non-ASCII first character are
// all refused. "AB1234" is a chassis text, not a plate.
TEST(CarOwnerRules, PlateChassisAndIdentityTexts) {
  struct Case {
    const char* text;
    bool plate, chassis, identity;
  };
  const Case cases[] = {
      {"ab_12", true, false, false},
      {"AB12", false, false, false},
      {"AB1234", false, true, false},
      {"AB 12", false, false, false},
      {"AB-12", false, false, false},
      {"禾1234", false, false, false},
      {"11010119900101123x", false, false, true},
      {"11010119900101123X", false, false, true},
      {"110101199001011234", false, false, true},
      {"1101011990010112", false, false, false},
      {"1101011990010112345", false, false, false},
      {"1101011990010112a4", false, false, false},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE tags any failure with its text, so a wrong row can be found among the twelve.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(carowner::isPlateText(c.text), c.plate);
    EXPECT_EQ(carowner::isChassisText(c.text), c.chassis);
    EXPECT_EQ(carowner::isIdentityText(c.text), c.identity);
  }
  // upperAscii changes only the letters; the underscore and the digits stay as they are.
  EXPECT_EQ(carowner::upperAscii("ab_12"), "AB_12");
  // plateTypeCode pads a one-digit number with a leading zero (5 gives "05"), and two-digit
  // numbers such as 23 and 99 come back unchanged.
  EXPECT_EQ(carowner::plateTypeCode(5), "05");
  EXPECT_EQ(carowner::plateTypeCode(1), "01");
  EXPECT_EQ(carowner::plateTypeCode(23), "23");
  EXPECT_EQ(carowner::plateTypeCode(99), "99");
}

TEST(CarOwnerRules, TheCarrierDecidesTheNumber) {
  using platform::device::CarrierInfo;
  // An absent carrier counts as NoSim. In the table an empty mnc does too, so both cases lead to
  // the same alert.
  EXPECT_EQ(carowner::carrierOf(std::nullopt), Carrier::NoSim);
  struct Case {
    const char* mcc;
    const char* mnc;
    Carrier want;
  };
  // An mnc written as "6", without a leading zero, still maps to SecondNumber. Another mcc with an
  // mnc that maps to FirstNumber under "460" gives Unsupported, so the decision depends on the
  // pair and not on the mnc alone.
  const Case cases[] = {
      {"460", "00", Carrier::FirstNumber},  {"460", "02", Carrier::FirstNumber}, {"460", "07", Carrier::FirstNumber},
      {"460", "01", Carrier::SecondNumber}, {"460", "6", Carrier::SecondNumber}, {"460", "03", Carrier::Unsupported},
      {"460", "05", Carrier::Unsupported},  {"460", "11", Carrier::Unsupported}, {"460", "20", Carrier::Unsupported},
      {"460", "04", Carrier::NoSim},        {"460", "21", Carrier::NoSim},       {"310", "00", Carrier::Unsupported},
      {"460", "", Carrier::NoSim},
  };
  for (const auto& c : cases)
    EXPECT_EQ(carowner::carrierOf(CarrierInfo{c.mcc, c.mnc}), c.want) << c.mcc << "/" << c.mnc;
  // removalBody upper-cases the plate, puts "B" in front and appends "A" or "B" by the flag. For
  // example, "ab123" with false gives "BAB123A".
  EXPECT_EQ(carowner::removalBody("ab123", false), "BAB123A");
  EXPECT_EQ(carowner::removalBody("AB123", true), "BAB123B");
}

TEST(CarOwnerRules, ASecondRequestForAPlateWaitsTenMinutes) {
  // The zone is fixed so that the parsed times and the historyTime texts agree; it is reset at the
  // end so later tests don't inherit it.
  platform::text::setDeviceTimeZone("GMT+8");
  // The parsed date is dereferenced unchecked, so every time in the table must match the pattern
  // exactly.
  auto at = [](const char* text) { return *platform::text::parseDate(text, "yyyy-MM-dd HH:mm:ss"); };
  auto history = [&](const char* plate, const char* time) {
    // The history record carries carnum, the time as historyTime text and a carstyle.
    return Record::array({Record{{"carnum", plate}, {"time", carowner::historyTime(at(time))}, {"carstyle", "x"}}});
  };
  struct Case {
    const char* why;
    const char* sentPlate;
    const char* sentAt;
    const char* plate;
    const char* now;
    bool wait;
  };
  // A plate matched without regard to case waits when less than ten minutes have passed; exactly
  // ten minutes or another plate does not. The "morning, then evening" row would look five minutes
  // apart if 21:05 were read as 09:05, and "over noon" would look hours apart. "New Year" crosses
  // a year boundary, and a now earlier than the send time does not wait.
  const Case cases[] = {
      {"5 minutes", "AB123", "2026-05-01 08:00:00", "AB123", "2026-05-01 08:05:00", true},
      {"10 minutes", "AB123", "2026-05-01 08:00:00", "AB123", "2026-05-01 08:10:00", false},
      {"another plate", "AB123", "2026-05-01 08:00:00", "CD456", "2026-05-01 08:01:00", false},
      {"morning, then evening", "AB123", "2026-05-01 09:00:00", "AB123", "2026-05-01 21:05:00", false},
      {"over noon", "AB123", "2026-05-01 11:58:00", "AB123", "2026-05-01 12:03:00", true},
      {"case", "AB123", "2026-05-01 08:00:00", "ab123", "2026-05-01 08:01:00", true},
      {"New Year", "AB123", "2026-12-31 23:58:00", "AB123", "2027-01-01 00:03:00", true},
      {"the clock went back", "AB123", "2026-05-01 08:10:00", "AB123", "2026-05-01 08:05:00", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(carowner::mustWaitBeforeResend(history(c.sentPlate, c.sentAt), c.plate, at(c.now)), c.wait) << c.why;
  // historyTime writes the full 24-hour text, so 21:05 stays 21:05 rather than a 12-hour reading.
  EXPECT_EQ(carowner::historyTime(at("2026-12-31 21:05:00")), "2026-12-31 21:05:00");
  platform::text::setDeviceTimeZone("");
}

TEST(CarOwnerRules, APeriodMayEndOnItsFirstDay) {
  // A period that starts and ends on the same day is allowed and one ending a day earlier is
  // refused. A period across the turn of a year is not mistaken for a reversed one.
  EXPECT_FALSE(QueriesDetailsViewController::endsBeforeStart("2026-05-01", "2026-05-01"));
  EXPECT_TRUE(QueriesDetailsViewController::endsBeforeStart("2026-05-01", "2026-04-30"));
  EXPECT_FALSE(QueriesDetailsViewController::endsBeforeStart("2025-12-31", "2026-01-01"));
}

}  // namespace
