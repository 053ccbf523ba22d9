#pragma once
// The taxi tile's map (tile 102): the points near a position where a taxi is
// most easily hailed, each with its availability index and walking distance.
// The position is the first fix after the screen opens (again after the
// locate button) or a point tapped on the map and confirmed by selecting the
// pin placed there. The server chooses the points (Hesha_BestCar_Query).
//
// Each query takes a number and only the newest one's reply is drawn; a tap
// while a query is out drops its reply, so the "Selected Position" pin
// always stands where the points were asked. Leaving drops any reply still
// out. A pin's view follows the kind it was added with. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/record.h"
#include "src/driving/MapTap.h"
#include "src/map/BaseMapViewController.h"

namespace platform::net {
struct Error;
}
namespace platform::ui {
class TapGestureRecognizer;
}
class BasicMapAnnotation;

class BestTrickCarViewController : public BaseMapViewController {
 public:
  static constexpr const char* kClassName = "BestTrickCarViewController";
  static constexpr const char* kReportPage = "最佳召车点";
  enum class PinKind { Me, TaxiPoint, ToConfirm };

  explicit BestTrickCarViewController(std::string interfaceFile = "");
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The locate button: the next fix is queried around.
  void startLocation();
  // A tap on the map: the confirm pin at that point (no query yet).
  void tapAt(platform::map::Coordinate point);
  // Asks the server for the points around myGPS.
  void askBestCar();

  // ---- map callbacks ----
  void didUpdateUserLocation(platform::map::MapView&, platform::map::UserLocation& userLocation,
                             bool updatingLocation) override;
  std::shared_ptr<platform::map::AnnotationView> viewForAnnotation(
      platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation) override;
  void didSelectAnnotationView(platform::map::MapView&, platform::map::AnnotationView& view) override;
  void didDeselectAnnotationView(platform::map::MapView&, platform::map::AnnotationView& view) override;

  // ---- what tests and the tour read ----
  platform::map::Coordinate searchPosition() const { return myGPS; }
  const std::shared_ptr<BasicMapAnnotation>& confirmPin() const { return toConfirm; }
  std::optional<PinKind> kindOf(const platform::map::Annotation& annotation) const;

 private:
  void addPin(double latitude, double longitude, const std::string& title, const std::string& subtitle, PinKind kind);
  void removeAllPins();
  void handleReply(long number, platform::map::Coordinate asked, const platform::base::Record& reply,
                   const platform::net::Error& error);

  platform::map::Coordinate myGPS;
  bool gotFirstGPS = false;
  bool confirmNotAdded = true;
  PinKind whichImage = PinKind::Me;
  std::shared_ptr<BasicMapAnnotation> toConfirm;
  // Set while the screen removes pins itself: the deselection that brings is not the user's.
  bool clearing_ = false;
  std::shared_ptr<platform::ui::TapGestureRecognizer> mapTap_;
  LatestRequest query_;
};
