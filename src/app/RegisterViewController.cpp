/*
 * Runs the registration form as a table of five text fields over three sections. The table's
 * data-source calls build each row's cell and make its field once; the controller keeps every
 * field in a member, so typed text survives cell reuse. The submit action checks the fields in a
 * fixed order, stopping at the first failure with an alert. It then posts the registration and,
 * once that is accepted, a login with the same name and hashed password. A login that names an
 * account stores that account locally and hands control back to the opening page.
 */
#include "src/app/RegisterViewController.h"

#include <nlohmann/json.hpp>

#include "platform/base/color.h"
#include "platform/text/utf8.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/table_view_cell.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/UICustommMd5.h"
#include "src/Utility/Customm/Widgets/CustomTextField.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/app/AccountInputRules.h"
#include "src/roles/StoredKeys.h"

using platform::base::Color;
using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::localized;

namespace {

constexpr const char* kCellIdentifier = "RegisterView";

// One row of the form: its caption and its field.
struct FormRow {
  const char* caption;
  const char* hint;  // the field's placeholder, a localisation key
  bool secure;
  bool whiteRounded;
};

// Every field starts at one column, past the longest caption ("确认密码",
// "邮箱地址": four characters of 17 points after the cell's 15-point inset),
// and ends short of the row's right edge by the same inset.
constexpr double kFieldColumn = 90;
constexpr double kFieldRightInset = 15;

// Rows are indexed by section, then row. Section 0 has a single row (see numberOfRowsInSection),
// so its second slot is an empty placeholder that is never read.
const FormRow& formRow(const IndexPath& indexPath) {
  static const FormRow rows[3][2] = {
      {{"用户名", "1 to 10 characters", false, true}, {}},
      {{"密码", "6 to 16 letters, digits or underscores", true, false},
       {"确认密码", "The password again", true, false}},
      {{"手机号", "11-digit mobile number", false, true}, {"邮箱地址", "For recovering your password", false, true}},
  };
  return rows[indexPath.section][indexPath.row];
}

}  // namespace

// Binds the table and submit button by their outlet names in the interface file. The
// "getRegisterData" action is what the submit button sends.
RegisterViewController::RegisterViewController() : ViewController("RegisterViewController") {
  usercenter::registerFormViewClasses();
  // The form lays out from just below the navigation bar.
  setEdgesForExtendedLayout(platform::ui::RectEdge::None);
  outlets().bind("m_pRegisterTable", m_pRegisterTable);
  outlets().bind("n_pSubmitBtn", n_pSubmitBtn);
  actions().add("getRegisterData", [this](platform::ui::Object&) { getRegisterData(); });
}

void RegisterViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  usercenter::localizeTree(view());
  setTitle(localized("Register"));
  // The back item and the table hold the page only weakly, so they do not keep it alive; the back
  // action does nothing once the page is gone.
  auto weak = weakAs<RegisterViewController>();
  navigationItem().setLeftBarButtonItem(CustomView::backBarButtonWithTarget(weak, [weak] {
    if (auto self = weak.lock()) self->backToFatherView();
  }));
  if (m_pRegisterTable) {
    m_pRegisterTable->setDataSource(weak);
    m_pRegisterTable->setDelegate(weak);
    // A 10-point empty header leaves a gap between the navigation bar and the first section.
    m_pRegisterTable->setTableHeaderView(
        platform::ui::makeView<platform::ui::View>({0, 0, m_pRegisterTable->bounds().size.width, 10}));
    m_pRegisterTable->reloadData();
  }
}

// ---- the form's table ----

int RegisterViewController::numberOfSectionsInTableView(platform::ui::TableView&) { return 3; }

int RegisterViewController::numberOfRowsInSection(platform::ui::TableView&, int section) {
  return section == 0 ? 1 : 2;
}

double RegisterViewController::heightForRowAtIndexPath(platform::ui::TableView&, const IndexPath&) {
  return kRowHeight;
}

// Maps a row to the member that holds its field: section × 2 + row gives 0 for the name, 2 and 3
// for the two passwords, 4 for the phone and 5, via default, for the e-mail. It returns a
// reference, so cellForRowAtIndexPath can create the field directly in that member.
std::shared_ptr<CustomTextField>& RegisterViewController::fieldForRow(const IndexPath& indexPath) {
  switch (indexPath.section * 2 + indexPath.row) {
    case 0:
      return m_pUserNameText;
    case 2:
      return m_pUserCodeText;
    case 3:
      return m_pSureCodeText;
    case 4:
      return m_pPhoneNumText;
    default:
      return m_pEmailAddText;
  }
}

std::shared_ptr<platform::ui::TableViewCell> RegisterViewController::cellForRowAtIndexPath(
    platform::ui::TableView& table, const IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, kCellIdentifier);
    cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    // A field is as high as its row: held within the content, a white one
    // leaves the row's separator showing, as the plain ones do.
    cell->contentView()->setClipsToBounds(true);
  }
  // Caption and styling are set on every call, because a dequeued cell may have shown another row.
  const FormRow& row = formRow(indexPath);
  cell->textLabel()->setText(row.caption);
  cell->textLabel()->setFont(platform::render::Font::system(17));
  cell->textLabel()->setTextColor(Color::rgba(24, 24, 24));
  cell->textLabel()->setBackgroundColor(Color::clear());

  // A reused cell may still carry another row's field.
  for (const auto& sub : std::vector(cell->contentView()->subviews()))
    if (std::dynamic_pointer_cast<CustomTextField>(sub)) sub->removeFromSuperview();

  // The field is made only the first time its row is shown, then reused for the page's life. Its
  // width leaves the caption column and the right inset: a 375-point table gives 375 − 90 − 15 =
  // 270.
  auto& field = fieldForRow(indexPath);
  if (!field) {
    const double width = table.bounds().width() - kFieldColumn - kFieldRightInset;
    field = platform::ui::makeView<CustomTextField>({kFieldColumn, 0, width, kRowHeight});
    field->setBorderStyle(platform::ui::TextBorderStyle::None);
    field->setContentVerticalAlignment(platform::ui::ContentVerticalAlignment::Center);
    field->setReturnKeyType(platform::ui::ReturnKeyType::Done);
    field->setSecureTextEntry(row.secure);
    field->setFont(platform::render::Font::boldSystem(15));
    field->setPlaceholder(localized(row.hint));
    if (row.whiteRounded) {
      field->setBackgroundColor(Color::white());
      field->setCornerRadius(3);
    }
    // These comparisons work because field is a reference to the member that fieldForRow returned.
    if (field == m_pPhoneNumText) field->setKeyboardType(platform::ui::KeyboardType::NumberPad);
    if (field == m_pEmailAddText) field->setKeyboardType(platform::ui::KeyboardType::EmailAddress);
    field->setDelegate(weakAs<RegisterViewController>());
  }
  cell->contentView()->addSubview(field);
  return cell;
}

// ---- the fields ----

bool RegisterViewController::textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange,
                                                             const std::string& replacement) {
  // Only the phone field is filtered. A deletion comes with an empty replacement, so the loop does
  // not run and the change is allowed.
  if (&field != m_pPhoneNumText.get()) return true;
  for (char c : replacement) {
    if ((c >= '0' && c <= '9') || c == '\n') continue;
    ExamplesOfobjects::showMessageAlert(AlertText::key("Wrong mobile number."));
    return false;
  }
  return true;
}

bool RegisterViewController::textFieldShouldReturn(platform::ui::TextField& field) {
  textFieldDoneEditing(field);
  return true;
}

void RegisterViewController::textFieldDoneEditing(platform::ui::TextField& field) { field.resignFirstResponder(); }

std::string RegisterViewController::textOf(const std::shared_ptr<CustomTextField>& field) const {
  return field ? field->text() : std::string();
}

bool RegisterViewController::sureUserCodeStyle() const {
  return AccountInputRules::isPassword(textOf(m_pUserCodeText));
}

bool RegisterViewController::sureEmailStyle() const { return AccountInputRules::isEmail(textOf(m_pEmailAddText)); }

bool RegisterViewController::surePhoneNumStyle() const {
  return AccountInputRules::isMobileNumber(textOf(m_pPhoneNumText));
}

// ---- checking and sending ----

void RegisterViewController::getRegisterData() {
  const std::string name = textOf(m_pUserNameText);
  const std::string password = textOf(m_pUserCodeText);
  const std::string again = textOf(m_pSureCodeText);
  const std::string phone = textOf(m_pPhoneNumText);
  const std::string email = textOf(m_pEmailAddText);
  if (name.empty()) return ExamplesOfobjects::showMessageAlert(AlertText::key("Please input user name."));
  if (password.empty()) return ExamplesOfobjects::showMessageAlert(AlertText::key("Please input a password."));
  if (!sureUserCodeStyle())
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Password allows 6~16 digits or letters."));
  if (again.empty())
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Please input password again to confirm."));
  if (password != again) return ExamplesOfobjects::showMessageAlert(AlertText::key("Password inputs not identical."));
  if (platform::base::isMissingText(phone))
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Wrong mobile number."));
  if (!AccountInputRules::isUserNameShortEnough(name))
    return ExamplesOfobjects::showMessageAlert(AlertText::asIs("用户名太长，请输入1~10个字符"));
  if (email.empty())
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Please input a correct E-mail address."));
  if (platform::text::utf16Length(phone) != 11)
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Wrong mobile number."));
  if (!sureEmailStyle())
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Please input a correct E-mail address."));
  getRegister();
}

void RegisterViewController::getRegister() {
  // The password is sent as its MD5 hash, never as typed; loginData hashes it the same way.
  Record parameters = {{"loginName", textOf(m_pUserNameText)},
                       {"password", UICustommMd5::md5(textOf(m_pUserCodeText))},
                       {"email", textOf(m_pEmailAddText)},
                       {"TEL", textOf(m_pPhoneNumText)}};
  m_pProgressHUD.show(view());
  auto weak = weakAs<RegisterViewController>();
  // The callback holds the page weakly, so a reply that arrives after the page has closed is
  // dropped. The error argument is ignored; registerReplied works from the reply record alone.
  Account::postRequestInfo(parameters, appConfig().getUserRegister(),
                           [weak](const Record& reply, const platform::net::Error&) {
                             if (auto self = weak.lock()) self->registerReplied(reply);
                           });
}

void RegisterViewController::registerReplied(const Record& reply) {
  // The overlay is hidden before the reply is judged. An empty reply shows the network alert;
  // lapsed and refused replies both show the server's own message. The code goes on only when
  // showReply returns true.
  m_pProgressHUD.hide();
  const auto refused = ReplyShow::serverMessage();
  if (!showReply(ReplyOutcome::of(reply, {}), nullptr,
                 {.empty = ReplyShow::networkAlert(), .lapsed = refused, .refused = refused}))
    return;
  // The new account logs in next: whoever was logged in is logged out now.
  ExamplesOfobjects::forgetLoginOnThisDevice();
  loginData();
}

void RegisterViewController::loginData() {
  // Starts from the device parameters that every login sends, then adds the new account's name and
  // hashed password.
  Record parameters = usercenter::loginDeviceParameters();
  parameters["loginName"] = textOf(m_pUserNameText);
  parameters["password"] = UICustommMd5::md5(textOf(m_pUserCodeText));
  m_pProgressHUD.show(view());
  auto weak = weakAs<RegisterViewController>();
  Account::postRequestInfo(parameters, appConfig().getUserLogin(),
                           [weak](const Record& reply, const platform::net::Error&) {
                             if (auto self = weak.lock()) self->loginReplied(reply);
                           });
}

void RegisterViewController::loginReplied(const Record& reply) {
  m_pProgressHUD.hide();
  // For the login, both lapsed and refused replies show the wrong-password alert instead of the
  // server's text.
  const auto wrong = ReplyShow::alert(AlertText::key("Wrong password, or this account does not exist."));
  if (!showReply(ReplyOutcome::of(reply, {}), nullptr,
                 {.empty = ReplyShow::networkAlert(), .lapsed = wrong, .refused = wrong}))
    return;
  // A "success" that names no account logs nobody in: the form stays as typed.
  auto userId = Account::loginUserId(reply);
  if (!userId) return ExamplesOfobjects::showMessageAlert(Account::loginFailureText(reply));
  // The account is stored before handing back, so the page that regains control can read it.
  writeRegisterData(*userId);
  handBack();
}

void RegisterViewController::writeRegisterData(const std::string& userId) {
  const std::string name = textOf(m_pUserNameText);
  // The user name is passed as both the second and third arguments of saveUserCode, alongside the
  // typed password, the returned user id, the phone and the e-mail.
  LocalCfg::saveUserCode(textOf(m_pUserCodeText), name, name, userId, textOf(m_pPhoneNumText), textOf(m_pEmailAddText));
}

void RegisterViewController::handBack() {
  // An explicitly set delegate takes precedence over searching the navigation stack.
  if (auto delegate = registerdelegate()) return delegate->backToFatherView();
  // Nobody said where to go back to: the page below, when it is a login page, decides.
  if (auto nav = navigationController()) {
    const auto& stack = nav->viewControllers();
    // Looks for this page in the stack and asks the page directly below it. For example, with
    // [home, login, register] the match is at index 2, so the login page at index 1 is asked if it
    // is a RegisterDelegate. Index 0 is skipped because nothing lies below it.
    for (size_t i = 1; i < stack.size(); ++i) {
      if (stack[i].get() != this) continue;
      if (auto below = std::dynamic_pointer_cast<RegisterDelegate>(stack[i - 1])) return below->backToFatherView();
    }
  }
  // With no delegate and no suitable page below, the page simply pops itself.
  backToFatherView();
}

void RegisterViewController::backToFatherView() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
