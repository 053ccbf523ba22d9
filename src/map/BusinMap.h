#pragma once
// "Show in Map": a full-screen map of what another screen has found. The
// request (setM_pMapSearchMsgDic) names it by "method":
//  - "route": the bus line "keyWords" in "cityName", searched and drawn with its stops;
//  - "searchbus" / "searchdrive": transit or path "selectoption" (absent: 0)
//    of the route in "MapPlanResult" (as the plan records carry it), drawn
//    between the locations of m_pStartPoi and m_pEndPoi.
// The drawing is rebuilt each time the screen shows. "Home" returns to the
// root of the navigation stack. A plan index the route does not have shows
// "路径规划失败" and draws nothing. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/map/search_types.h"
#include "src/map/BaseMapViewController.h"
#include "src/roles/ShowInMapRole.h"

// The bus screens open it by name through ShowInMapRole (a header-only role).
class BusinMap : public BaseMapViewController, public ShowInMapRole {
 public:
  static constexpr const char* kClassName = "BusinMap";

  BusinMap();
  ~BusinMap() override;
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void setM_pMapSearchMsgDic(const platform::base::Record& request) override;
  void setPlanEnds(double startLat, double startLon, double endLat, double endLon) override {
    m_pStartPoi.location = {startLat, startLon};
    m_pEndPoi.location = {endLat, endLon};
  }
  const platform::base::Record& m_pMapSearchMsgDic() const { return *request_; }
  // Only the locations are read.
  platform::map::Poi m_pStartPoi;
  platform::map::Poi m_pEndPoi;

  void initNav();
  void backMainhome();
  void initWaitting();
  void addShowMyLocation();
  void showMeMe();
  void showUpUp();

  std::shared_ptr<platform::map::AnnotationView> viewForAnnotation(
      platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation) override;

 protected:
  // A line's stops are fitted before the map has made their views (it makes
  // them only near what it shows): each reaches as far as the stop image.
  std::optional<platform::base::EdgeInsets> pinReach(const platform::map::Annotation& annotation) override;

 private:
  std::unique_ptr<platform::base::Record> request_;
};
