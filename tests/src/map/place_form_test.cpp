// The place form that the bus transfer form and the trip start page share:
// degrees as the records keep them, trips as history entries, and the two
// fields with their places.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/ui/text_field.h"
#include "src/map/PlaceForm.h"
#include "tests/src/app/support/app_test_env.h"

namespace {

using platform::base::Record;
using platform::map::Poi;

// Degrees are multiplied by a million, cut toward zero and clamped to 32 bits. 120.1234567 gives
// 120123456.7, cut to 120123456, and -0.0000015 gives -1.5, cut to -1. 1e10 clamps to 2147483647,
// and NaN and infinity give "0".
TEST(PlaceFormDegrees, MillionthsAreCutTowardZeroAndHeldIn32Bits) {
  const struct {
    double degrees;
    const char* text;
  } cases[] = {
      {30.25, "30250000"},  {120.1234567, "120123456"},
      {-0.0000015, "-1"},   {0, "0"},
      {1e10, "2147483647"}, {-1e10, "-2147483648"},
      {std::nan(""), "0"},  {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(placeform::microDegrees(c.degrees), c.text) << c.degrees;
}

// The reverse reads only the leading whole number and divides by a million: "30250000.9" reads
// 30250000, so 30.25; "12abc" reads 12, so 0.000012; text with no leading digits gives 0.
TEST(PlaceFormDegrees, TheTextsLeadingWholeNumberCountsOnTheWayBack) {
  const struct {
    const char* text;
    double degrees;
  } cases[] = {{"30250000", 30.25}, {"30250000.9", 30.25}, {"-1", -0.000001}, {"", 0}, {"abc", 0}, {"12abc", 0.000012}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(placeform::degreesOfMicro(c.text), c.degrees) << c.text;
}

TEST(PlaceFormEntries, EachFormNamesItsKeysAndGetsItsPlacesBack) {
  const Poi start = Poi{}.withPlace("甲站", "禾沙市", {30.25, 120.5}),
            end = Poi{}.withPlace("乙站", "乙市", {31.5, 121});
  const struct {
    const char* form;
    const placeform::EntryKeys& keys;
    Record entry;
    const char* endCity;  // what the end's city reads back as
  } cases[] = {
      {"bus transfer", placeform::kTransferKeys,
       Record{{"city", "禾沙市"},
              {"startname", "甲站"},
              {"startlatitude", "30250000"},
              {"startlongitude", "120500000"},
              {"endname", "乙站"},
              {"endlatitude", "31500000"},
              {"endlongitude", "121000000"}},
       "禾沙市"},
      {"trip start", placeform::kTripKeys,
       Record{{"startCityName", "禾沙市"},
              {"startName", "甲站"},
              {"startLatitude", "30250000"},
              {"startLongitude", "120500000"},
              {"endCityName", "乙市"},
              {"endName", "乙站"},
              {"endLatitude", "31500000"},
              {"endLongitude", "121000000"}},
       "乙市"},
  };
  // The transfer keys hold one city, written from the start, so its end reads back the start's
  // city; the trip keys keep each side's city.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    EXPECT_EQ(placeform::entryOf(start, end, c.keys), c.entry);
    const Poi back = placeform::placeOf(c.entry, placeform::Start, c.keys);
    EXPECT_EQ(back.name, "甲站");
    EXPECT_EQ(back.city, "禾沙市");
    EXPECT_EQ(back.location, start.location);
    EXPECT_EQ(placeform::placeOf(c.entry, placeform::End, c.keys).city, c.endCity);
    // A record without the keys still gives a place, at latitude 0.
    EXPECT_EQ(placeform::placeOf(Record::object(), placeform::End, c.keys).location.latitude, 0) << "no place";
  }
}

class PlaceFormTest : public hesha::test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The form reads and writes these two fields' texts from here on.
    form_.setFields(start_, end_);
  }
  std::shared_ptr<platform::ui::TextField> start_ = std::make_shared<platform::ui::TextField>(),
                                           end_ = std::make_shared<platform::ui::TextField>();
  placeform::PlaceForm form_;
};

TEST_F(PlaceFormTest, TypingForgetsThePlaceUnlessTheFieldStillNamesIt) {
  const Poi home = Poi{}.withPlace("甲站", "禾沙市", {30.25, 120.5});
  form_.show(placeform::Start, "甲站", home);
  EXPECT_EQ(start_->text(), "甲站");
  // edited compares the field's text with the held place's name; the text still equals "甲站", so
  // the place stays.
  form_.edited(placeform::Start);
  EXPECT_TRUE(form_.isSet(placeform::Start)) << "the field still shows the place's name";
  start_->setText("甲");
  form_.edited(placeform::Start);
  // Once the text differs, "甲" here, the place is dropped and its name empties.
  EXPECT_FALSE(form_.isSet(placeform::Start));
  EXPECT_EQ(form_.place(placeform::Start).name, "");
}

TEST_F(PlaceFormTest, ASourceGoesToOneSideAndASwapCarriesPlacesWithTexts) {
  const std::string label = "My home";
  form_.show(placeform::End, label, Poi{}.withPlace(label, "禾沙市", {30.25, 120.5}));
  // Choosing a source for the start clears the end when it shows the same label, text and place
  // alike.
  form_.clearOtherShowing(placeform::Start, label);
  EXPECT_EQ(end_->text(), "");
  EXPECT_FALSE(form_.isSet(placeform::End));

  form_.show(placeform::Start, "甲站", Poi{}.withPlace("甲站", "", {30.25, 120.5}));
  // The end is empty, not "乙站", so nothing is cleared here.
  form_.clearOtherShowing(placeform::Start, "乙站");
  // swap exchanges texts and places together: the start's 甲站 and its location move to the end, and
  // the end's empty state moves to the start.
  form_.swap();
  EXPECT_EQ(start_->text(), "");
  EXPECT_EQ(end_->text(), "甲站");
  EXPECT_FALSE(form_.isSet(placeform::Start));
  EXPECT_EQ(form_.place(placeform::End).location.latitude, 30.25);

  // A field emptied without typing carries no place across; two empty fields stay as they are.
  form_.show(placeform::Start, "乙站", Poi{}.withPlace("乙站", "", {31.5, 121}));
  end_->setText("");
  form_.swap();
  EXPECT_EQ(end_->text(), "乙站");
  EXPECT_FALSE(form_.isSet(placeform::Start));
  start_->setText("");
  end_->setText("");
  form_.swap();
  EXPECT_TRUE(form_.isSet(placeform::End));
}

// Ten metres lies between the two offsets, so the first pair counts as one place and the second
// does not.
TEST(PlaceFormEnds, PlacesCloserThanTenMetresAreOne) {
  const platform::map::Coordinate at{30.25, 120.5};
  EXPECT_TRUE(placeform::areSamePlace(at, {30.25004, 120.5}));   // about 4.5 m
  EXPECT_FALSE(placeform::areSamePlace(at, {30.25012, 120.5}));  // about 13 m
}

}  // namespace
