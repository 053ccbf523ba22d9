/*
 * Chooses the Around Me pin image for a category mark or type letter, and holds the five
 * categories that the map screen offers.
 */
#include "src/nearby/ConvenienceViewController.h"

// The first chain picks 100 to 102; the two later checks still run after it. So mark 100 with type
// "O" ends as 103 and concence_O. An input that matches nothing keeps its mark and
// concence_cosutom.
std::string aroundMePinImage(int& mark, const std::string& type) {
  std::string image = "concence_cosutom";
  if (mark == 100 || type == "N") {
    mark = 100;
    image = "concence_N";
  } else if (mark == 101 || type == "P") {
    mark = 101;
    image = "concence_A";
  } else if (mark == 102 || type == "K") {
    mark = 102;
    image = "concence_K";
  }
  if (mark == 103 || type == "O") {
    mark = 103;
    image = "concence_O";
  }
  if (mark == 104 || type == "R") {
    mark = 104;
    image = "concence_R";
  }
  return image;
}

// Built once on the first call and shared after that.
const std::vector<ServiceCategory>& ConvenienceViewController::aroundMeCategories() {
  static const std::vector<ServiceCategory> categories = {
      {"Fine Payment", "concence_2", "银行", "银行"}, {"City Card", "concence_4", "一卡通", "一卡通"},
      {"Petrol", "concence_1", "加油站", "加油站"},   {"Emission Test Point", "concence_3", "监测点", "监测点"},
      {"Bus company", "concence_5", "R", "公交公司"},
  };
  return categories;
}

ConvenienceViewController::ConvenienceViewController() : ServicePointMapViewController(kClassName) {}
