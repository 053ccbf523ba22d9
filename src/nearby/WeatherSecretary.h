#pragma once
// The weather card in the home grid's first tile: the day's temperatures, a
// weather picture and a two-line message from Hesha_Weather_Uqery, and below
// them the favourites strip of bus stops and bicycle stations, made by class
// name ("BusCollectionViewController") so that this library does not link
// the bus screens; the place stays empty while no such screen is registered.
// The strip shows only for a logged-in user with favourites (isShowBusUI).
// A failed or refused reply keeps the card's texts. Main thread only.
#include <memory>
#include <string>

#include "platform/base/record.h"
#include "platform/ui/view_controller.h"
#include "src/roles/WeatherCardRole.h"

namespace platform::net {
struct Error;
}
namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

class WeatherSecretary : public platform::ui::ViewController, public WeatherCardRole {
 public:
  static constexpr const char* kClassName = "WeatherSecretary";
  static constexpr const char* kStripClassName = "BusCollectionViewController";

  explicit WeatherSecretary(std::string interfaceFile = kClassName);
  std::string className() const override { return kClassName; }

  void viewDidLoad() override;

  // ---- WeatherCardRole ----
  void refreshData() override;
  void isShowBusUI() override;
  void getWeatherData() override;

  // Fills the three controls from a `result` record.
  void initUI(const platform::base::Record& result);

  // The temperature text: "low~high℃", "low℃" or "high℃"; "" when both are missing.
  static std::string temperatureText(const platform::base::Record& result);
  // The picture's name when it is a plain name ([A-Za-z0-9_]+) of a shipped image, else "".
  static std::string pictureName(const platform::base::Record& result);

  std::shared_ptr<platform::ui::ViewController> m_pBusCollectionViewController() const { return strip_; }
  void setM_pBusCollectionViewController(std::shared_ptr<platform::ui::ViewController> strip);

  // ---- what tests read ----
  const std::shared_ptr<platform::ui::Label>& weatherLabel() const { return n_pWeatherLab; }
  const std::shared_ptr<platform::ui::ImageView>& weatherImage() const { return n_pWeatherImg; }
  const std::shared_ptr<platform::ui::Label>& stateLabel() const { return n_pStateLab; }
  const std::shared_ptr<platform::ui::View>& stripPlace() const { return TempView; }
  const std::string& shownPicture() const { return picture_; }

 private:
  void handleReply(const platform::base::Record& reply, const platform::net::Error& error);
  void addStrip();

  std::shared_ptr<platform::ui::Label> n_pWeatherLab;
  std::shared_ptr<platform::ui::ImageView> n_pWeatherImg;
  std::shared_ptr<platform::ui::Label> n_pStateLab;
  std::shared_ptr<platform::ui::View> TempView;
  std::shared_ptr<platform::ui::ViewController> strip_;
  std::string picture_;
};
