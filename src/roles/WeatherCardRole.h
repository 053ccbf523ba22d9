#pragma once
// What the home screens and the advert banner ask of the weather card, the
// screen made by class name "WeatherSecretary" in the first home tile. One
// declaration for every caller: the card implements all of it.

class WeatherCardRole {
 public:
  virtual ~WeatherCardRole() = default;
  // Reloads the weather and the bus favourites.
  virtual void refreshData() = 0;
  // Shows the bus favourites strip while a user is logged in and has favourites, else hides it.
  virtual void isShowBusUI() = 0;
  // Fetches the weather again and refreshes the card.
  virtual void getWeatherData() = 0;
};
