/*
 * Lists the Business Users preview's eight tiles in display order; the base page splits them into
 * rows of three, and none names a screen to open.
 */
#include "src/app/HomePageBusenessViewController.h"

std::vector<HomeStylePreviewPage::Tile> HomePageBusenessViewController::tiles() const {
  return {{"Bus", "BusRootViewController"},
          {"Call Taxi", "RentalCarTrickViewController"},
          {"Flight", "AirQueryRootViewController"},
          {"Ferry", "PassengerBoatViewController"},
          {"Coach", "CoachRootViewController"},
          {"Train", "TrainEnquiryViewController"},
          radioStationTile(),
          {"Metro", "MetroViewController"}};
}
