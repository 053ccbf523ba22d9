#pragma once
// What the bus transfer form and the trip start page share: two text fields,
// a start and an end, each with a place behind it. The field shows what the
// user sees; the place (a Poi: name, city, location; latitude 0 is no place)
// is what a search goes to. A source — a suggestion, "My location", the home
// or office kept on the server, a pick on the map, a history row — writes
// both; typing away from the place's name forgets the place, so a search
// never goes to a place the field no longer shows. A swap exchanges texts
// and places.
//
// Their histories keep a trip as an entry of texts (history::busTransfers,
// transitTrips, drivingTrips), the coordinates as whole millionths of a
// degree; EntryKeys says how each names its keys. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/record.h"
#include "platform/map/search_types.h"

namespace platform::ui {
class TextField;
class ViewController;
}  // namespace platform::ui
namespace platform::net {
struct Error;
}

namespace placeform {

enum Side { Start = 0, End = 1 };

// Degrees as the records keep them: whole millionths, cut toward zero and held within 32 bits.
std::string microDegrees(double degrees);
// The same cut of a number already in millionths (0 for one that is not finite).
std::int32_t wholeMillionths(double scaled);
// Millionths of a degree given as text back in degrees; only the text's leading whole number counts.
double degreesOfMicro(std::string_view text);

// What the forms say when both ends are the same place (a localisation key).
inline constexpr const char* kSameEndsText = "The start and the end are the same place. Please choose again.";
// Closer than this the ends are one place: a home kept on the server comes
// back in single-precision degrees, good to about a metre.
inline constexpr double kSamePlaceMetres = 10;
// A trip from a place to that same place has no plan worth riding (the
// planner would walk to a stop, ride one stop and walk back).
bool areSamePlace(platform::map::Coordinate start, platform::map::Coordinate end);

// The keys of a history entry: "start"/"end" followed by these.
struct EntryKeys {
  std::string name, latitude, longitude;
  std::string city;  // with cityPerSide, after the side; else one key for the trip, the start's city
  bool cityPerSide = true;
};
// The bus transfer form's: startname, startlatitude, ..., city.
inline const EntryKeys kTransferKeys{"name", "latitude", "longitude", "city", false};
// The trip start page's: startName, startLatitude, ..., startCityName.
inline const EntryKeys kTripKeys{"Name", "Latitude", "Longitude", "CityName", true};

platform::base::Record entryOf(const platform::map::Poi& start, const platform::map::Poi& end, const EntryKeys& keys);
platform::map::Poi placeOf(const platform::base::Record& entry, Side side, const EntryKeys& keys);

// The record a screen opened by class name receives for a place: {name, city, location}.
platform::base::Record recordOf(const platform::map::Poi& place);

// The texts of the sources that name no place of their own: "My location",
// "My home", "My office" (localised). A trip to one is not kept in a history.
bool isSourceText(const std::string& text);

class PlaceForm {
 public:
  PlaceForm();
  ~PlaceForm();

  void setFields(std::shared_ptr<platform::ui::TextField> start, std::shared_ptr<platform::ui::TextField> end);
  const std::shared_ptr<platform::ui::TextField>& field(Side side) const { return fields_[side]; }
  const platform::map::Poi& place(Side side) const { return places_[side]; }
  bool isSet(Side side) const { return places_[side].location.latitude != 0; }

  // The place behind a side, the field left as it is.
  void write(Side side, const platform::map::Poi& place);
  // The field shows text and the place stands behind it.
  void show(Side side, const std::string& text, const platform::map::Poi& place);
  // The field and place of a side emptied.
  void clear(Side side);
  // Both fields show their places' names (a typed text gives way to the place found for it).
  void showPlaces();
  // Both sides from a history entry.
  void showEntry(const platform::base::Record& entry, const EntryKeys& keys);
  // A source's text goes to one side only: the other side is emptied when it shows text.
  void clearOtherShowing(Side side, const std::string& text);
  // The field of a side was edited: its place goes unless the field still shows its name.
  void edited(Side side);
  // Exchanges texts and places; with both fields empty, nothing.
  void swap();
  void endEditing();

 private:
  std::array<platform::map::Poi, 2> places_;
  std::array<std::shared_ptr<platform::ui::TextField>, 2> fields_;
};

// The home ("A") or office ("B") kept on the server. Without a login, the
// question "Please login to access your data" (OK opens the login page) and
// nothing is asked (false); else the query goes out (true) and its reply
// reaches done on a later turn of the main loop while the screen is still there.
bool askHomeOrOffice(const std::shared_ptr<platform::ui::ViewController>& screen, const std::string& roadType,
                     std::function<void(const platform::base::Record&, const platform::net::Error&)> done);
// The tag of the login question.
inline constexpr int kLoginAlertTag = 999999;

}  // namespace placeform
