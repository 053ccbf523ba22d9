#pragma once
// "Details in Map": one walking leg of a transit plan. Without a bicycle
// alternative it searches and draws the walk of the leg (nothing is searched
// without the leg's walking segment). With one it draws walk, ride, walk,
// each searched once the one before is drawn; a leg that finds no route ends
// the chain with the legs drawn so far. The map shows every leg drawn so far
// whole. The locate button centres the map on the next fix with a valid
// accuracy, once. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "src/map/BaseMapViewController.h"

class WalkMapViewController : public BaseMapViewController {
 public:
  static constexpr const char* kClassName = "WalkMapViewController";

  WalkMapViewController();
  ~WalkMapViewController() override;
  std::string className() const override { return kClassName; }

  // {MapRoute: the leg's walking segment, bicycle: the leg's bicycle alternative}.
  void setM_pSearchData(const platform::base::Record& search);
  const platform::base::Record& m_pSearchData() const { return *searchData_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initNav();
  void initWaitting();
  void addShowMyLocation();
  void startLocation();
  // The next search of the leg (or of the chain).
  void showWalks();

  void didUpdateUserLocation(platform::map::MapView&, platform::map::UserLocation& location,
                             bool updatingLocation) override;
  std::shared_ptr<platform::map::AnnotationView> viewForAnnotation(
      platform::map::MapView& mapView, const std::shared_ptr<platform::map::Annotation>& annotation) override;
  // Each leg is drawn over the ones before it: the map fits them all.
  void fitRoute(const std::vector<std::shared_ptr<platform::map::Overlay>>& lines,
                const std::vector<std::shared_ptr<platform::map::Annotation>>& pins) override;

  bool m_bOnlyLocate = true;
  // 0 nothing searched, 1 first walk asked, 2 ride asked (the last walk follows).
  int m_iMarkBicycle = 0;

 private:
  void stopObservingRoutes();
  void forgetLegs();

  std::unique_ptr<platform::base::Record> searchData_;
  // The lines and pins of the legs drawn since the walk was last begun.
  std::vector<std::shared_ptr<platform::map::Overlay>> legLines_;
  std::vector<std::shared_ptr<platform::map::Annotation>> legPins_;
};
