#pragma once
// The left side menu: the user center. Four rows — the user's name (or
// "Login"), My Messages with the unread badge, My Favourites, Daily
// schedule — and the Logout button. A logged-in user's row opens its page
// over the whole frame (the menu closes first); while nobody is logged in
// every row opens the login page over the menu, and the row's page follows
// once the user has logged in there. Logout asks the user server
// to end the session, forgets the stored account and tells the home grid
// (kNoticeLoginOut).
//
// The table and the Logout button come from the interface file
// "LeftViewController". Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"
#include "src/Utility/Customm/ScreenServices.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"

namespace platform::ui {
class Button;
class SideMenuDeck;
}  // namespace platform::ui

class LeftViewController : public platform::ui::ViewController,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 44;
  static constexpr int kRowTitleTag = 1111;
  static constexpr const char* kCellIdentifier = "CELL";
  static constexpr const char* kPageName = "个人中心";

  LeftViewController();
  std::string className() const override { return "LeftViewController"; }

  // The "Please wait..." overlay over the menu while the logout runs.
  WaitOverlay& m_pProgressHUD() { return *waitOverlay_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The table below the header, as wide as the part of the menu the centre leaves free.
  void initList();
  void notReadNoticeBadge();
  // Reads the unread count and puts it on the badge (nothing while logged out).
  void restNoticeNum();
  // A Logout button made in code; the interface file's is the one used.
  void addDeleteCtrl();

  // The Logout button: a prompt while nobody is logged in, else the logout request.
  void clickCancellation();
  void loginOut();

  int numberOfRowsInSection(platform::ui::TableView& table, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                     const platform::ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(platform::ui::TableView& table, const platform::ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& table, const platform::ui::IndexPath& indexPath) override;

  // Outlets of the interface file.
  std::shared_ptr<platform::ui::TableView> personTable;
  std::shared_ptr<platform::ui::Button> m_pDeleteBtn;

 private:
  std::shared_ptr<platform::ui::SideMenuDeck> deck() const;
  void didLogOut(const platform::base::Record& reply);
  // Nobody is logged in any more (a logout or a lapsed login): the name row, the badge and the button follow.
  void loginEnded();
  // A login: the row that asked for it opens its page.
  void loginArrived();
  void openRow(int row);

  ViewRef m_pBadgeView;
  ViewRef m_pTempBadgeView;
  std::vector<std::string> m_pTitleAry;
  std::unique_ptr<WaitOverlay> waitOverlay_;
  // The row a logged-out user tapped, waiting for the login it opened.
  std::optional<int> rowAfterLogin_;
};
