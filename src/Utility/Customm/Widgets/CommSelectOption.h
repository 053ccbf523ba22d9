#pragma once
// A row of tabs across the screen width that a page puts into its own view:
// image tabs (optionType 0) or titled buttons with a sliding underline
// (optionType 1; any other type makes no controls). Image tabs share the
// width alike unless a title would run past its tab's box; then each tab is
// as wide as its title needs. The strip is no view:
// its buttons live in the page's view and are found again by tag (300 + i
// image tabs, 4000 + i titled buttons). A tap reports the chosen index as
// decimal text to a receiver and the name of one of its actions (pSender,
// pSel): the receiver's action table runs that action with the strip as the
// sender, whose selectedText() is the text. The initial choice 0 is not
// reported; a tap on the chosen tab reports it again.
//
// The page and the receiver are held weakly (the page owns the strip).
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/object.h"

namespace platform::ui {
class Button;
class Label;
class NibOwner;
class ViewController;
}  // namespace platform::ui

class CommSelectOption : public platform::ui::Object {
 public:
  static constexpr int kImageTabTag = 300;
  static constexpr int kTitledTag = 4000;
  static constexpr double kUnderlineSlide = 0.2;

  std::string className() const override { return "CommSelectOption"; }

  static std::shared_ptr<CommSelectOption> initWihtUI(const std::shared_ptr<platform::ui::ViewController>& page,
                                                      unsigned optionType, const std::vector<std::string>& titles,
                                                      float frameY);

  // The image tab's and the titled button's actions (tapped button).
  void clickEvent(platform::ui::Button& button);
  void navTypeBtnPress(platform::ui::Button& button);
  // Slides the underline's centre under the button in 0.2 s.
  void slideNavTabBarBg(platform::ui::Button& button);

  std::weak_ptr<platform::ui::NibOwner> pSender() const { return pSender_; }
  void setPSender(std::weak_ptr<platform::ui::NibOwner> sender) { pSender_ = std::move(sender); }
  const std::string& pSel() const { return pSel_; }
  void setPSel(std::string name) { pSel_ = std::move(name); }

  long m_iLineMark() const { return lineMark_; }
  // The chosen index as the receiver gets it: "0", "1", …
  std::string selectedText() const { return std::to_string(lineMark_); }
  std::shared_ptr<platform::ui::Label> m_pLineLab() const { return lineLabel_; }

  // Public for make_shared; use initWihtUI.
  CommSelectOption() = default;

 private:
  void buildImageTabs(const std::vector<std::string>& titles, float frameY);
  void buildTitledButtons(const std::vector<std::string>& titles, float frameY);
  std::shared_ptr<platform::ui::Button> buttonWithTag(int tag) const;
  void report();

  std::shared_ptr<platform::ui::Label> lineLabel_;
  std::weak_ptr<platform::ui::ViewController> targetControl_;
  long lineMark_ = 0;
  int areaCount_ = 0;
  std::weak_ptr<platform::ui::NibOwner> pSender_;
  std::string pSel_;
};
