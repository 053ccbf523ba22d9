#pragma once
// The logged-in user's profile: the login name (read only), the mobile number
// and the e-mail address from the keychain account record, in a table of
// three rows. The user changes the number or the address and sends them with
// "Done"; the server's answer is shown either way, and only an accepted change
// goes into the account record. Leaving with changes that were not sent asks
// first, and so does a drag back (the drag-back navigation asks the page in
// front, which this page is while it shows).
//
// The table comes from the interface file named after the class; the page
// makes the two fields once and keeps them, whatever rows the table shows.
// The left menu pushes a new page onto the main navigation controller each
// time. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "src/Utility/Customm/Widgets/BasicViewController.h"
#include "src/app/DragBackGuard.h"
#include "src/app/UserCenterForms.h"

namespace platform::ui {
class Label;
}

class EditUserInforViewController : public BasicViewController,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate,
                                    public platform::ui::TextFieldDelegate,
                                    public DragBackGuard {
 public:
  static constexpr double kRowHeight = 49;
  // Where every row's value starts, clear of the longest caption.
  static constexpr double kValueX = 100;
  // Tags of the value views: the login name label and the two fields (2222 + row).
  static constexpr int kLoginNameTag = 1111;
  static constexpr int kPhoneTag = 2223;
  static constexpr int kEmailTag = 2224;
  // The question about unsent changes.
  static constexpr int kLeaveQuestionTag = 8989;

  EditUserInforViewController();
  std::string className() const override { return "EditUserInforViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // True when the typed number or address differs from the account record
  // (a field left empty counts as unchanged). The fields give up the keyboard.
  bool isChangeMessage() const override;
  // Asks whether to send the changes or leave without them.
  void isCharge() override;
  // The back item: asks when there are unsent changes, else leaves.
  void backToFatherView() override;
  void backHome();
  // "Done": checks both values and sends them.
  void submitMsg();
  // Whether the field's text holds a match of the pattern.
  static bool sureEmailStyle(const platform::ui::TextField& field, std::string_view pattern);
  void textFieldDoneEditing(platform::ui::TextField& field);

  std::shared_ptr<platform::ui::TextField> phoneField() const { return m_pPhoneText; }
  std::shared_ptr<platform::ui::TextField> emailField() const { return m_pEmailText; }

  // ---- the table ----
  int numberOfRowsInSection(platform::ui::TableView& table, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                     const platform::ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(platform::ui::TableView& table, const platform::ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& table, const platform::ui::IndexPath& indexPath) override;

  bool textFieldShouldReturn(platform::ui::TextField& field) override;

 private:
  void makeValueViews();
  void submitReplied(const platform::base::Record& reply);
  // The leave question's answer: 0 sends the changes, 1 leaves without them.
  void leaveQuestionAnswered(int index);

  std::shared_ptr<platform::ui::TableView> m_pMessageTable;
  std::vector<std::string> m_pDataAry;
  // The value views, made once and kept: the question and the send read the
  // fields themselves, not whichever rows the table happens to show.
  std::shared_ptr<platform::ui::Label> m_pLoginNameLab;
  std::shared_ptr<platform::ui::TextField> m_pPhoneText;
  std::shared_ptr<platform::ui::TextField> m_pEmailText;
  usercenter::WaitOverlay m_pProgressHUD;
};
