/*
 * Converts places between Poi values and the flat records of saved routes, storing coordinates as
 * text in whole millionths of a degree. It also keeps a two-sided form in which each side pairs a
 * text field with the Poi behind it. show and write set a place, edited drops the place once the
 * field no longer shows its name, and swap exchanges the two sides. askHomeOrOffice checks the
 * login before querying the saved home or office road.
 */
#include "src/map/PlaceForm.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/map/projection.h"
#include "platform/map/search_records.h"
#include "platform/ui/localization.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ScreenServices.h"

using platform::base::Record;
using platform::base::textOf;
using platform::map::Poi;

namespace placeform {

// Truncates toward zero and clamps to the int32 range, and reads NaN or infinity as 0. Example:
// -1.5 gives -1.
std::int32_t wholeMillionths(double scaled) {
  if (!std::isfinite(scaled)) return 0;
  const double cut = std::trunc(scaled);
  if (cut >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (cut <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return std::int32_t(cut);
}

// Example: 22.5 degrees becomes "22500000".
std::string microDegrees(double degrees) { return std::to_string(wholeMillionths(degrees * 1e6)); }

double degreesOfMicro(std::string_view text) {
  // Reverses microDegrees: "22500000" gives 22.5, and text with no leading digits gives 0.
  return double(std::strtoll(std::string(text).c_str(), nullptr, 10)) / 1e6;
}

// The distance is measured between projected map points and must be strictly below
// kSamePlaceMetres.
bool areSamePlace(platform::map::Coordinate start, platform::map::Coordinate end) {
  return platform::map::metersBetweenMapPoints(platform::map::mapPointForCoordinate(start),
                                               platform::map::mapPointForCoordinate(end)) < kSamePlaceMetres;
}

Record entryOf(const Poi& start, const Poi& end, const EntryKeys& keys) {
  Record entry = Record::object();
  // Without cityPerSide, only the start's city is stored, under the bare city key.
  if (!keys.cityPerSide) entry[keys.city] = start.city;
  for (const auto& [side, place] : {std::pair<std::string, const Poi&>{"start", start}, {"end", end}}) {
    // Each key is the side's prefix followed by the suffix from keys, so a suffix X produces
    // startX and endX.
    if (keys.cityPerSide) entry[side + keys.city] = place.city;
    entry[side + keys.name] = place.name;
    entry[side + keys.latitude] = microDegrees(place.location.latitude);
    entry[side + keys.longitude] = microDegrees(place.location.longitude);
  }
  return entry;
}

Poi placeOf(const Record& entry, Side side, const EntryKeys& keys) {
  const std::string prefix = side == Start ? "start" : "end";
  Poi place;
  place.name = textOf(entry, prefix + keys.name);
  place.city = textOf(entry, keys.cityPerSide ? prefix + keys.city : keys.city);
  // Missing coordinates default to "0", which places the point at 0 degrees.
  place.location = {degreesOfMicro(textOf(entry, prefix + keys.latitude, "0")),
                    degreesOfMicro(textOf(entry, prefix + keys.longitude, "0"))};
  return place;
}

Record recordOf(const Poi& place) {
  return {{"name", place.name}, {"city", place.city}, {"location", platform::map::recordOf(place.location)}};
}

bool isSourceText(const std::string& text) {
  // Compares against the labels as localized at the moment of the call.
  for (const char* key : {"My location", "My home", "My office"})
    if (text == platform::ui::localized(key)) return true;
  return false;
}

// ---- the form ----

PlaceForm::PlaceForm() = default;

PlaceForm::~PlaceForm() = default;

void PlaceForm::setFields(std::shared_ptr<platform::ui::TextField> start,
                          std::shared_ptr<platform::ui::TextField> end) {
  fields_ = {std::move(start), std::move(end)};
}

// Sets the place without changing the field's text.
void PlaceForm::write(Side side, const Poi& place) { places_[side] = place; }

void PlaceForm::show(Side side, const std::string& text, const Poi& place) {
  if (fields_[side]) fields_[side]->setText(text);
  places_[side] = place;
}

void PlaceForm::clear(Side side) { show(side, "", {}); }

void PlaceForm::showPlaces() {
  for (auto side : {Start, End})
    if (fields_[side]) fields_[side]->setText(places_[side].name);
}

void PlaceForm::showEntry(const Record& entry, const EntryKeys& keys) {
  for (auto side : {Start, End}) {
    const Poi place = placeOf(entry, side, keys);
    show(side, place.name, place);
  }
}

void PlaceForm::clearOtherShowing(Side side, const std::string& text) {
  const Side other = side == Start ? End : Start;
  // The other side is cleared, text and place together, only when it shows the same text.
  if (fields_[other] && fields_[other]->text() == text) clear(other);
}

void PlaceForm::edited(Side side) {
  // Editing a field drops its place as soon as the text differs from the place's name.
  if (fields_[side] && fields_[side]->text() != places_[side].name) places_[side] = {};
}

void PlaceForm::swap() {
  if (!fields_[Start] || !fields_[End]) return;
  const std::string start = fields_[Start]->text(), end = fields_[End]->text();
  // With both fields empty there is nothing to exchange.
  if (start.empty() && end.empty()) return;
  // A field that shows nothing carries no place, whatever stood behind it before.
  for (auto side : {Start, End})
    if (fields_[side]->text().empty()) places_[side] = {};
  fields_[Start]->setText(end);
  fields_[End]->setText(start);
  // Places are swapped together with the texts, so each place stays with the name it belongs to.
  std::swap(places_[Start], places_[End]);
}

void PlaceForm::endEditing() {
  for (const auto& field : fields_)
    if (field) field->resignFirstResponder();
}

// ---- home and office ----

bool askHomeOrOffice(const std::shared_ptr<platform::ui::ViewController>& screen, const std::string& roadType,
                     std::function<void(const Record&, const platform::net::Error&)> done) {
  std::weak_ptr<platform::ui::ViewController> weak = screen;
  // A user who is not logged in is asked instead, and no query is sent; choosing index 0 ("OK")
  // opens the login page if the screen is still alive.
  if (!ExamplesOfobjects::getUserLogin()) {
    showQuestion("Alert", AlertText::key("Please login to access your data"), {"OK", "Cancel"}, kLoginAlertTag,
                 [weak](int index) {
                   if (auto self = weak.lock(); self && index == 0) ExamplesOfobjects::LoginPageMehtod(self);
                 });
    return false;
  }
  Account::postRequestInfo({{"roadType", roadType}}, appConfig().getDailyRoadQuery(),
                           [weak, done = std::move(done)](const Record& reply, const platform::net::Error& error) {
                             // The reply is dropped if the screen has gone before it arrives.
                             if (weak.lock()) done(reply, error);
                           });
  return true;
}

}  // namespace placeform
