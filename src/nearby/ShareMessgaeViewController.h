#pragma once
// "Tell My Friends": road reports others have shared, one section each,
// collapsed to their condition sentence and time; a tap expands one report
// to its road name and up to three pictures loaded from the network (at most
// one report open at a time). The reports are handed in with getDetailMsg
// before the screen shows; nothing in the app opens it yet. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/index_path.h"
#include "platform/ui/table_view.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"

namespace platform::ui {
class ImageView;
}

class ShareMessgaeViewController : public BasicViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kClassName = "ShareMessgaeViewController";
  static constexpr double kCollapsedHeight = 59;
  static constexpr double kExpandedHeight = 124;

  ShareMessgaeViewController();
  std::string className() const override { return kClassName; }

  // Replaces the reports; the table is not reloaded, so they go in before it shows.
  void getDetailMsg(const platform::base::Record& reports);
  // Shows the overlay and loads the picture into the view; a failure shows an alert.
  void getImage(const std::string& address, const std::shared_ptr<platform::ui::ImageView>& view);

  const std::optional<platform::ui::IndexPath>& selectIndex() const { return selectIndex_; }
  void setSelectIndex(std::optional<platform::ui::IndexPath> path) { selectIndex_ = std::move(path); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  int numberOfSectionsInTableView(platform::ui::TableView&) override;
  int numberOfRowsInSection(platform::ui::TableView&, int) override { return 1; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView&,
                                                                     const platform::ui::IndexPath& path) override;
  double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath& path) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& table, const platform::ui::IndexPath& path) override;

  // The sentence of a condition code, "" for an unknown one.
  static std::string conditionSentence(const std::string& code);
  // The x of each picture present, in the order 1, 2, 3 (missing ones skipped).
  static std::vector<std::pair<std::string, double>> picturePlaces(const platform::base::Record& report);

  const std::shared_ptr<platform::ui::TableView>& table() const { return m_pShareMsgTable; }
  bool isWaiting() const { return m_pProgressHUD.isShowing(); }

 private:
  bool isExpanded(int section) const { return selectIndex_ && selectIndex_->section == section; }

  std::vector<platform::base::Record> m_pDetailDataAry;
  std::optional<platform::ui::IndexPath> selectIndex_;
  std::shared_ptr<platform::ui::TableView> m_pShareMsgTable;
  WaitOverlay m_pProgressHUD;
};
