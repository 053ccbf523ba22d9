/*
 * Lists the Driving go preview's eight tiles. Only Car Removal gives a third field, so it is the
 * only tile here that a tap opens.
 */
#include "src/app/HomePageByCarViewController.h"

std::vector<HomeStylePreviewPage::Tile> HomePageByCarViewController::tiles() const {
  return {{"Parking", "ParkingViewController"},
          {"Journey Plan", "TravelPlanningRootViewController"},
          {"Car Removal", "ParkingAssistanceViewController", "ParkingAssistanceViewController"},
          {"Ferry", "PassengerBoatViewController"},
          {"Toll Charge", "HighwayCostsViewController"},
          {"Train", "TrainEnquiryViewController"},
          radioStationTile(),
          {"Around Me", "ConvenienceViewController"}};
}
