#pragma once
// A pop-up list of six durations, "30 Minutes" to "5 Hours", over a dark
// layer. Choosing a row (the row or its option button) marks its button,
// sends the duration in minutes to the delegate and closes the list; a touch
// on the dark layer closes it without a word. The creator lays the view over
// its screen; the list keeps itself alive while its view is on screen. The
// delegate is not owned. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class CustommButton;

class timedelegate {
 public:
  virtual ~timedelegate() = default;
  virtual void getSettingTime(int64_t minutes) { (void)minutes; }
};

class SettingTimeViewController : public platform::ui::ViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
 public:
  // The tag of an option button is 400 + its row.
  static constexpr int kFirstOptionTag = 400;
  static constexpr int64_t kNoneChosen = 9;

  explicit SettingTimeViewController(std::string interfaceFile = "");
  std::string className() const override { return "SettingTimeViewController"; }

  std::shared_ptr<timedelegate> delegate() const { return timedelegate_.lock(); }
  void setTimedelegate(std::weak_ptr<timedelegate> delegate) { timedelegate_ = std::move(delegate); }

  // The list, the six row texts (localisation keys) and the tag chosen last (9: none).
  std::shared_ptr<platform::ui::TableView> timeTable() const { return m_pTimeTable_; }
  const std::vector<std::string>& timeRows() const { return m_pTimeAry_; }
  int64_t roadState() const { return m_iRoadState_; }
  // 30 for the first option, (tag - 400) hours in minutes for the others.
  static int64_t minutesForTag(int tag);

  void loadView() override;
  void viewDidLoad() override;

  int numberOfRowsInSection(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                     const platform::ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 49; }
  double heightForHeaderInSection(platform::ui::TableView&, int) override { return 50; }
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView&, int section) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& table, const platform::ui::IndexPath& indexPath) override;

 private:
  void choose(CustommButton& button);
  void close();

  std::shared_ptr<platform::ui::TableView> m_pTimeTable_;
  std::vector<std::string> m_pTimeAry_;
  int64_t m_iRoadState_ = kNoneChosen;
  std::weak_ptr<timedelegate> timedelegate_;
};
