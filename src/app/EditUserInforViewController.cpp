/*
 * Shows and edits the logged-in user's mobile number and e-mail address in a three-row table, with
 * the login name read only. The constructor binds the table outlet, and viewDidLoad makes the
 * value views before it reloads the table; cellForRowAtIndexPath then moves those kept views into
 * whichever cell shows their row. isChangeMessage compares the fields with the account record, and
 * both the back item and submitMsg rely on it. submitMsg checks the values and posts them; its
 * reply handler stores an accepted change in the record, then submitReplied shows the outcome.
 */
#include "src/app/EditUserInforViewController.h"

#include <nlohmann/json.hpp>

#include "platform/base/color.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/table_view_cell.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/app/AccountInputRules.h"

using platform::base::Color;
using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::localized;

namespace {

constexpr const char* kCellIdentifier = "DailyItinerar";
constexpr const char* kLeaveQuestion = "您已修改了个人信息，确定不提交离开吗？";
constexpr const char* kNothingChanged = "您尚未修改个人资料，请先编辑，谢谢！";

// A typed value counts as a change when it is there and differs from the stored one.
bool changed(const std::string& typed, const std::optional<std::string>& stored) {
  // Example: with no stored phone and an empty field the result is false, since missing text is
  // skipped; with no stored phone and "123" typed, "123" is compared with "" and the result is
  // true.
  return !platform::base::isMissingText(typed) && typed != stored.value_or("");
}

}  // namespace

EditUserInforViewController::EditUserInforViewController()
    : BasicViewController("EditUserInforViewController"), m_pDataAry{"登录名: ", "手机号码: ", "邮箱地址: "} {
  usercenter::registerFormViewClasses();
  // The table pointer is set only when the interface file loads with a matching outlet, so
  // viewDidLoad checks it before use.
  outlets().bind("m_pMessageTable", m_pMessageTable);
}

void EditUserInforViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  // This must run before the table reloads, because cellForRowAtIndexPath adds these views to
  // cells and would otherwise add null views.
  makeValueViews();
  initNav("个人资料");
  auto weak = weakAs<EditUserInforViewController>();
  navigationItem().setRightBarButtonItem(
      CustomView::rightBarButton(weak, localized("Done"), Color::white(), nullptr, [weak] {
        if (auto self = weak.lock()) self->submitMsg();
      }));
  if (m_pMessageTable) {
    m_pMessageTable->setDataSource(weak);
    m_pMessageTable->setDelegate(weak);
    m_pMessageTable->reloadData();
  }
}

void EditUserInforViewController::makeValueViews() {
  const Color valueColor = UICustomColor::hexStringToColor("636363", 1);
  // Read only, but its value starts where the two fields' values do.
  m_pLoginNameLab = platform::ui::makeView<platform::ui::Label>({kValueX, 0, 200, kRowHeight});
  m_pLoginNameLab->setTag(kLoginNameTag);
  m_pLoginNameLab->setBackgroundColor(Color::clear());
  m_pLoginNameLab->setFont(platform::render::Font::system(18));
  m_pLoginNameLab->setTextColor(valueColor);
  m_pLoginNameLab->setText(LocalCfg::getLoginName().value_or(""));

  auto weak = weakAs<EditUserInforViewController>();
  // Both fields share their looks, the Done return key and this page as delegate, so
  // textFieldShouldReturn reaches this page. Only the keyboard type set afterwards differs.
  auto makeField = [&](int tag, const std::optional<std::string>& stored) {
    auto field = platform::ui::makeView<platform::ui::TextField>({kValueX, 11, 200, 30});
    field->setTag(tag);
    field->setBackgroundColor(Color::clear());
    field->setFont(platform::render::Font::system(18));
    field->setTextColor(valueColor);
    field->setReturnKeyType(platform::ui::ReturnKeyType::Done);
    // The fields start from the account record, so isChangeMessage reports no change until the
    // user edits them.
    field->setText(stored.value_or(""));
    field->setDelegate(weak);
    return field;
  };
  m_pPhoneText = makeField(kPhoneTag, LocalCfg::getUserLoginPhone());
  m_pPhoneText->setKeyboardType(platform::ui::KeyboardType::NumberPad);
  m_pEmailText = makeField(kEmailTag, LocalCfg::getUserLoginEmail());
  m_pEmailText->setKeyboardType(platform::ui::KeyboardType::EmailAddress);
}

void EditUserInforViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  UICustomNavImage::changeNavigationImg(navigationController(), UICustomNavImage::barImage(), true);
  // The drag-back navigation reads this entry to ask the page in front about unsent changes before
  // a drag pops it.
  ExamplesOfobjects::isCanCommit()->setM_pPushpage(sharedAs<platform::ui::ViewController>());
}

void EditUserInforViewController::viewDidDisappear(bool animated) {
  BasicViewController::viewDidDisappear(animated);
  // A page pushed over this one has made itself the page in front by now.
  auto shared = ExamplesOfobjects::isCanCommit();
  // The entry is cleared only while it still points here, so a page that has taken over keeps its
  // own entry.
  if (shared->m_pPushpage().get() == this) shared->setM_pPushpage(nullptr);
}

// ---- the table ----

int EditUserInforViewController::numberOfRowsInSection(platform::ui::TableView&, int) { return int(m_pDataAry.size()); }

double EditUserInforViewController::heightForRowAtIndexPath(platform::ui::TableView&, const IndexPath&) {
  return kRowHeight;
}

std::shared_ptr<platform::ui::TableViewCell> EditUserInforViewController::cellForRowAtIndexPath(
    platform::ui::TableView& table, const IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Subtitle, kCellIdentifier);
    cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  }
  cell->textLabel()->setText(m_pDataAry.at(size_t(indexPath.row)));
  cell->textLabel()->setBackgroundColor(Color::clear());
  cell->textLabel()->setTextColor(UICustomColor::hexStringToColor("2f2f2f", 1));

  // A reused cell may still carry another row's value view.
  for (const auto& sub : std::vector(cell->contentView()->subviews()))
    if (sub == m_pLoginNameLab || sub == m_pPhoneText || sub == m_pEmailText) sub->removeFromSuperview();
  switch (indexPath.row) {
    case 0:
      // The login name is read from the record on every draw of row 0.
      m_pLoginNameLab->setText(LocalCfg::getLoginName().value_or(""));
      cell->contentView()->addSubview(m_pLoginNameLab);
      break;
    case 1:
      cell->contentView()->addSubview(m_pPhoneText);
      break;
    default:
      cell->contentView()->addSubview(m_pEmailText);
      break;
  }
  return cell;
}

void EditUserInforViewController::didSelectRowAtIndexPath(platform::ui::TableView& table, const IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
}

bool EditUserInforViewController::textFieldShouldReturn(platform::ui::TextField& field) {
  textFieldDoneEditing(field);
  return true;
}

void EditUserInforViewController::textFieldDoneEditing(platform::ui::TextField& field) { field.resignFirstResponder(); }

// ---- unsent changes ----

bool EditUserInforViewController::isChangeMessage() const {
  if (!m_pPhoneText || !m_pEmailText) return false;
  // Ending editing dismisses the keyboard as a side effect of a const method; this is allowed
  // because the members are only pointers to the fields.
  m_pPhoneText->resignFirstResponder();
  m_pEmailText->resignFirstResponder();
  return changed(m_pPhoneText->text(), LocalCfg::getUserLoginPhone()) ||
         changed(m_pEmailText->text(), LocalCfg::getUserLoginEmail());
}

void EditUserInforViewController::isCharge() {
  // Button 0 sends and any other button leaves, as leaveQuestionAnswered expects. The page is held
  // weakly, so an answer that arrives after it has gone does nothing.
  showQuestion("Alert", AlertText::asIs(kLeaveQuestion), {"Submit", "离开"}, kLeaveQuestionTag,
               [weak = weakAs<EditUserInforViewController>()](int index) {
                 if (auto self = weak.lock()) self->leaveQuestionAnswered(index);
               });
}

void EditUserInforViewController::leaveQuestionAnswered(int index) {
  if (index == 0)
    submitMsg();
  else
    backHome();
}

void EditUserInforViewController::backToFatherView() {
  if (isChangeMessage())
    isCharge();
  else
    backHome();
}

void EditUserInforViewController::backHome() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- sending ----

bool EditUserInforViewController::sureEmailStyle(const platform::ui::TextField& field, std::string_view pattern) {
  return AccountInputRules::search(pattern, field.text());
}

void EditUserInforViewController::submitMsg() {
  if (!m_pPhoneText || !m_pEmailText) return;
  const bool hasChanges = isChangeMessage();
  const std::string phone = m_pPhoneText->text();
  const std::string email = m_pEmailText->text();
  // The checks run in this order: empty number, empty address, number pattern, address pattern,
  // then no change. So an unchanged but malformed stored value is reported as malformed rather
  // than as unchanged.
  if (platform::base::isMissingText(phone))
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Wrong mobile number."));
  if (platform::base::isMissingText(email))
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Please input a correct E-mail address."));
  if (!sureEmailStyle(*m_pPhoneText, AccountInputRules::kPhonePattern))
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Wrong mobile number."));
  if (!sureEmailStyle(*m_pEmailText, AccountInputRules::kEmailPattern))
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Please input a correct E-mail address."));
  // Example: both fields still hold valid stored values, so only this alert shows and no request
  // is sent.
  if (!hasChanges) return ExamplesOfobjects::showMessageAlert(AlertText::asIs(kNothingChanged));

  Record parameters = {{"TEL", phone}, {"email", email}};
  m_pProgressHUD.show(view());
  auto weak = weakAs<EditUserInforViewController>();
  // The handler saves to the account record outside the weak lock, so an accepted change is stored
  // even after the page has gone. The other record fields are re-saved with their current values.
  // The error argument is not looked at; the outcome comes from the reply alone.
  Account::postRequestInfo(
      parameters, appConfig().getUserEditUser(), [weak, parameters](const Record& reply, const platform::net::Error&) {
        if (ReplyOutcome::of(reply, {}).ok()) {
          // The record takes what was sent, whatever the fields hold by now.
          LocalCfg::saveUserCode(LocalCfg::getUserCode().value_or(""), LocalCfg::getLoginName().value_or(""),
                                 LocalCfg::getUserName().value_or(""), LocalCfg::getUserID(),
                                 parameters["TEL"].get<std::string>(), parameters["email"].get<std::string>());
        }
        if (auto self = weak.lock()) self->submitReplied(reply);
      });
}

void EditUserInforViewController::submitReplied(const Record& reply) {
  // The overlay shown by submitMsg is hidden whatever the outcome.
  m_pProgressHUD.hide();
  // The server words its answer, yes or no.
  const auto outcome = ReplyOutcome::of(reply, {});
  const auto words = ReplyShow::serverMessage();
  // An empty reply gets the network alert, and lapsed or refused replies get the server's message.
  // When showReply returns true, the server's message for the outcome is also shown through
  // words.show.
  if (showReply(outcome, nullptr, {.empty = ReplyShow::networkAlert(), .lapsed = words, .refused = words}))
    words.show(outcome, nullptr);
}
