#pragma once
// A panel of option buttons (a picture and a name under it) that folds up
// under a handle. An interface file places the strip (its frame there is the
// unfolded frame); the screen then hands it its options in rows of up to five
// columns. A tap on an option posts TelescopicOptionsNotice on the default
// notification centre with the tapped button as the object; the first row's
// buttons carry the tags 100, 101, … and row r begins at 100 + 5 r.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"
#include "src/roles/Notices.h"

namespace platform::render {
class Image;
}
namespace platform::ui {
class Button;
}

struct TelescopicOption {
  std::shared_ptr<platform::render::Image> pic;
  std::string name;
};

class TelescopicOptions : public platform::ui::View {
 public:
  static constexpr double kFoldDuration = 0.6;
  static constexpr double kFoldedHeight = 40;
  static constexpr double kOptionHeight = 58.5;
  static constexpr int kFirstTag = 100;

  std::string className() const override { return "TelescopicOptions"; }

  // Keeps the current frame as the unfolded one and builds the panel, unfolded.
  void initListData(const std::vector<std::vector<TelescopicOption>>& rows);
  // The handle's action: folds an unfolded panel, unfolds a folded one (0.6 s).
  void showSelectView();
  // An option's action.
  void selectOption(platform::ui::Button& button);

  bool isUnfolded() const { return markView_ == 1; }
  std::shared_ptr<platform::ui::View> n_pTempView() const { return tempView_; }
  std::shared_ptr<platform::ui::View> panel() const { return panel_; }
  std::shared_ptr<platform::ui::Button> handle() const { return handle_; }
  platform::base::Rect viewFrame() const { return viewFrame_; }

 private:
  void initUI(const std::vector<std::vector<TelescopicOption>>& rows);
  void addFirstCtr(const std::vector<std::vector<TelescopicOption>>& rows, platform::ui::View& panel);

  std::shared_ptr<platform::ui::View> tempView_;
  std::shared_ptr<platform::ui::View> panel_;
  std::shared_ptr<platform::ui::Button> handle_;
  int markView_ = 0;
  platform::base::Rect viewFrame_;
};
