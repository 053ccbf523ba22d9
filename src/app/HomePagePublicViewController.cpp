/*
 * Lists the Public travel preview's nine tiles, which fill exactly three rows of three. None names
 * a screen, so taps on this page open nothing.
 */
#include "src/app/HomePagePublicViewController.h"

std::vector<HomeStylePreviewPage::Tile> HomePagePublicViewController::tiles() const {
  return {{"Bus", "BusRootViewController"},
          {"Call Taxi", "RentalCarTrickViewController"},
          {"Bicycle", "PublicBicycleViewController"},
          {"综合出行", "ComprehensiveTravel"},
          {"Coach", "CoachRootViewController"},
          {"Train", "TrainEnquiryViewController"},
          {"TailorMade Bus", "TailorMadeRootViewController"},
          {"Metro", "MetroViewController"},
          {"澄溪新鲜事", "PardunNewsViewController"}};
}
