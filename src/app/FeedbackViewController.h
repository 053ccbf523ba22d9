#pragma once
// The feedback form: a logged-in user chooses a type with three radio buttons
// and a category from a drop-down list that the server supplies, writes a
// comment and an address for the answer, and sends them. The form stays open
// after a submission; the comment is emptied, the choices stay.
//
// Fields, buttons, labels and the category table come from the interface file
// named after the class, inside a keyboard-avoiding scroll area; the page
// places the type selector itself. Without categories (the list failed to
// load or was empty) a submission is refused with a message and the list is
// asked for again. The right menu pushes a new form onto the main navigation
// controller each time. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/record.h"
#include "platform/ui/keyboard_avoiding_scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view_controller.h"
#include "src/Utility/Customm/Widgets/RadioButton.h"
#include "src/app/AppValues.h"
#include "src/app/UserCenterForms.h"

namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui

class FeedbackViewController : public platform::ui::ViewController,
                               public RadioButtonDelegate,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate,
                               public platform::ui::TextFieldDelegate,
                               public platform::ui::TextViewDelegate,
                               public platform::ui::KeyboardAvoidingScrollViewDelegate {
 public:
  static constexpr const char* kRadioGroup = "first group";
  static constexpr double kCategoryRowHeight = 38;

  FeedbackViewController();
  std::string className() const override { return "FeedbackViewController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void initNav();
  void backToFatherView();
  void createRadioButton();
  void createTextField();
  // Asks the server for the categories; the drop-down is refilled with the reply.
  void getFeedBackCategory();
  // The submit button: checks, then sends.
  void submitAddvice();
  // The category button: opens or closes the drop-down.
  void classificationClick();
  // Whether the address holds a well-formed e-mail address somewhere.
  bool sureEmailNum() const;
  // Whether the comment has a character other than the blank.
  bool isContentBank() const;
  static bool validateEmailWithString(const std::string& text);
  // A short message over the navigation controller's view for about a second.
  void showTextOnly(const AlertText& text);

  using Category = FeedbackCategory;

  int markIndex() const { return m_iMarkIndex; }
  int selectedCategoryRow() const { return CurrentSelectRow; }
  const std::vector<Category>& categories() const { return m_pClassificationAry; }

  // ---- the type selector ----
  void radioButtonSelectedAtIndex(unsigned index, const std::string& groupId) override;

  // ---- the category table ----
  int numberOfRowsInSection(platform::ui::TableView& table, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                     const platform::ui::IndexPath& indexPath) override;
  double heightForRowAtIndexPath(platform::ui::TableView& table, const platform::ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& table, const platform::ui::IndexPath& indexPath) override;

  // ---- typing ----
  bool textViewShouldChangeText(platform::ui::TextView& view, platform::ui::TextRange range,
                                const std::string& replacement) override;
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

  // ---- the scroll area: a touch on its background (the keyboard is gone by now) ----
  void scrollViewTouchesBegan(platform::ui::KeyboardAvoidingScrollView& scrollView,
                              const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

 private:
  void hideCategories();
  void categoriesReplied(const platform::base::Record& reply);
  void submitReplied(const platform::base::Record& reply);

  // From the interface file.
  std::shared_ptr<platform::ui::KeyboardAvoidingScrollView> scrollView;
  std::shared_ptr<platform::ui::TextView> content;
  std::shared_ptr<platform::ui::Label> cPlaceholder;
  std::shared_ptr<platform::ui::TextField> email;
  std::shared_ptr<platform::ui::Button> submitBtn;
  std::shared_ptr<platform::ui::Button> n_pStyleBtn;
  std::shared_ptr<platform::ui::Label> m_pSelectClassifityLab;
  std::shared_ptr<platform::ui::TableView> m_pClassificationTable;

  int m_iMarkIndex = 0;
  std::vector<Category> m_pClassificationAry;
  int CurrentSelectRow = 0;
  bool m_bLoadingCategories = false;
  usercenter::WaitOverlay m_pProgressHUD;
};
