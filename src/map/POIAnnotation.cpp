#include "src/map/POIAnnotation.h"

ReGeocodeAnnotation::ReGeocodeAnnotation(platform::map::Coordinate coordinate,
                                         std::shared_ptr<const platform::map::ReGeocode> reGeocode)
    : reGeocode_(std::move(reGeocode)), coordinate_(coordinate) {
  updateContent();
}

void ReGeocodeAnnotation::setReGeocode(std::shared_ptr<const platform::map::ReGeocode> reGeocode) {
  reGeocode_ = std::move(reGeocode);
  updateContent();
}

void ReGeocodeAnnotation::updateContent() {
  if (!reGeocode_) {
    title_.clear();
    subtitle_.clear();
    return;
  }
  const auto& a = reGeocode_->addressComponent;
  title_ = a.province + a.city + a.district + a.township;
  subtitle_ = a.neighborhood + a.building;
}
