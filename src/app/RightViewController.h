#pragma once
// The right side menu ("更多"): feedback, share, rate, about, QR code,
// offline maps and the push switch. Pages open over the whole frame after
// the menu closes; rating and sharing leave the menu open. The push switch
// keeps its state in the key-value table under "ISPUSHNOTICE" ("1" while
// push messages are off; start-up reads the same key) and registers or
// unregisters the push client at once.
//
// The rows and the switch come from the interface file "RightViewController":
// row buttons tagged 1111 to 1115 send tapEvent, the offline-maps row (2222)
// and the switch (2223) send tapMapAndPushEvent. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

namespace platform::ui {
class Control;
class ImageView;
class SideMenuDeck;
}  // namespace platform::ui
class CustommButton;

class RightViewController : public platform::ui::ViewController {
 public:
  enum Tag {
    kTellUs = 1111,
    kMyCommunity = 1112,
    kRateUs = 1113,
    kAboutUs = 1114,
    kQRCode = 1115,
    kOfflineMaps = 2222,
    kPushSwitch = 2223,
    kPushTitle = 2224,
  };
  static constexpr const char* kPageName = "更多";
  static constexpr const char* kShareImage = "icon";

  RightViewController();
  std::string className() const override { return "RightViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initData();
  // Shows the stored push state on the switch.
  void initUI();

  void tapEvent(platform::ui::Control& sender);
  void tapMapAndPushEvent(platform::ui::Control& sender);
  // Turns push messages off or back on.
  void messageAction(CustommButton& pushSwitch);

  void pushToShareMessagePage();
  void pushToFeedbackViewController();
  void pushToOffineMapPage();
  void pushToAboutView();
  void pushToErWeiMaViewController();

  // The share text: the invitation, the download page, the closing line.
  static std::string shareText();

  // Outlets of the interface file.
  std::shared_ptr<platform::ui::ImageView> n_pBackgroundImg;
  std::shared_ptr<CustommButton> PushBtn;
  // The row titles in groups of three.
  const std::vector<std::vector<std::string>>& titles() const { return m_pTitleArray; }

 private:
  std::shared_ptr<platform::ui::SideMenuDeck> deck() const;
  void pushRightPage(const std::string& className);
  void showPushState(bool on);

  std::vector<std::vector<std::string>> m_pTitleArray;
};
