/*
 * Runs the feedback form from loading to sending. The constructor binds outlets and actions by
 * name; viewDidLoad asks the server for categories and builds the type row; the radio observer and
 * the category table then write the two choices into m_iMarkIndex and CurrentSelectRow. Server
 * replies come back through weak references, so a form that has been closed ignores them.
 * submitAddvice checks login, comment, address and category in that order, then posts, and
 * submitReplied reports the outcome.
 */
#include "src/app/FeedbackViewController.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/base/color.h"
#include "platform/render/text_layout.h"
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
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenOverlays.h"
#include "src/Utility/Customm/Widgets/UICustomNavImage.h"
#include "src/Utility/Customm/Widgets/UICustomPush.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/app/AccountInputRules.h"

using platform::base::Color;
using platform::base::Record;
using platform::ui::IndexPath;
using platform::ui::localized;

namespace {

// Each call to cellForRowAtIndexPath builds a new cell with this identifier; cells are not
// dequeued.
constexpr const char* kCellIdentifier = "Feedback";

// The feedback types by radio index: their label, the code the server takes
// and where the radio button sits.
struct FeedbackType {
  const char* label;
  const char* qaType;
  double buttonX;
};
// The array position is the radio index and the value of m_iMarkIndex. The buttonX values rise,
// because each type's label gap ends at the next button's x.
constexpr FeedbackType kTypes[] = {
    {"Suggestions", "A", 97},
    {"Faulty facilities", "B", 165},
    {"Other", "Z", 235},
};
// Where the last type's label ends: the form's right margin.
constexpr double kTypesRight = 305;
// The names' size, and the least one they shrink to together.
constexpr double kTypeFontSize = 13;
constexpr double kTypeFontLeast = 9;

// Gives the stored login address only when there is one and it is not missing text, so callers
// never overwrite a typed address with nothing.
std::optional<std::string> storedLoginEmail() {
  auto stored = LocalCfg::getUserLoginEmail();
  if (!stored || platform::base::isMissingText(*stored)) return std::nullopt;
  return stored;
}

}  // namespace

// Outlets may stay null if the interface file lacks them, so every later use checks the pointer
// first.
FeedbackViewController::FeedbackViewController() : ViewController("FeedbackViewController") {
  usercenter::registerFormViewClasses();
  // The form lays out from just below the navigation bar.
  setEdgesForExtendedLayout(platform::ui::RectEdge::None);
  outlets().bind("scrollView", scrollView);
  outlets().bind("content", content);
  outlets().bind("cPlaceholder", cPlaceholder);
  outlets().bind("email", email);
  outlets().bind("submitBtn", submitBtn);
  outlets().bind("n_pStyleBtn", n_pStyleBtn);
  outlets().bind("m_pSelectClassifityLab", m_pSelectClassifityLab);
  outlets().bind("m_pClassificationTable", m_pClassificationTable);
  actions().add("submitAddvice", [this](platform::ui::Object&) { submitAddvice(); });
  actions().add("classificationClick", [this](platform::ui::Object&) { classificationClick(); });
}

void FeedbackViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(kPageGrey);
  usercenter::localizeTree(view());
  getFeedBackCategory();
  initNav();
  // The table and scroll area hold only weak references, so they do not keep the controller alive.
  auto weak = weakAs<FeedbackViewController>();
  if (scrollView) scrollView->setTouchDelegate(weak);
  createRadioButton();
  createTextField();
  if (m_pClassificationTable) {
    m_pClassificationTable->setDataSource(weak);
    m_pClassificationTable->setDelegate(weak);
    // The drop-down starts closed; classificationClick and hideCategories toggle it from here.
    m_pClassificationTable->setHidden(true);
    LocalCfg::changeCtrl(m_pClassificationTable, 0, 218 / 255.0f, 218 / 255.0f, 218 / 255.0f, 1);
  }
}

void FeedbackViewController::viewWillAppear(bool) {
  ViewController::viewWillAppear(true);
  UICustomNavImage::changeNavigationImg(navigationController(), UICustomNavImage::barImage(), true);
  // The account's address wins over a typed one, also after a visit to the login page.
  if (auto stored = storedLoginEmail(); stored && email) email->setText(*stored);
}

void FeedbackViewController::initNav() {
  setTitle(localized("Tell Us"));
  auto weak = weakAs<FeedbackViewController>();
  // The closure captures only the weak pointer, so the bar button that owns it cannot keep the
  // page alive.
  navigationItem().setLeftBarButtonItem(CustomView::backBarButtonWithTarget(weak, [weak] {
    if (auto self = weak.lock()) self->backToFatherView();
  }));
}

void FeedbackViewController::backToFatherView() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void FeedbackViewController::createRadioButton() {
  // Putting the type row in the scroll area makes it move with the form when the keyboard pushes
  // the form up; without a scroll area it goes on the root view.
  std::shared_ptr<platform::ui::View> area =
      scrollView ? std::static_pointer_cast<platform::ui::View>(scrollView) : view();
  auto caption = platform::ui::makeView<platform::ui::Label>({15, 10, 80, 30});
  caption->setText(localized("Type:"));
  // As the interface file's captions below it.
  caption->setFont(platform::render::Font::system(15));
  caption->setTextColor(kAppBlue);
  caption->setBackgroundColor(Color::clear());
  area->addSubview(caption);
  // Each name stands in the gap between its button and the next, never
  // under a button. The three share one size, the largest at which each fits
  // its gap; past the least size a long one ends in an ellipsis.
  auto gapOf = [](unsigned index) {
    // For index 2 the gap runs from 235 + kSize to kTypesRight (305). For the others it ends at
    // the next button's x, e.g. index 0 ends at 165.
    const double left = kTypes[index].buttonX + RadioButton::kSize;
    const double right = index + 1 < std::size(kTypes) ? kTypes[index + 1].buttonX : kTypesRight;
    return std::pair{left, right - left};
  };
  // One size is carried across all three labels. A later label that needs more shrinking only
  // makes the earlier ones smaller still, so they keep fitting. Starting at 13 and dropping by
  // 0.5, the loop takes at most 8 steps before it stops at 9.
  double size = kTypeFontSize;
  for (unsigned index = 0; index < std::size(kTypes); ++index)
    while (size > kTypeFontLeast &&
           platform::render::measureText(localized(kTypes[index].label), platform::render::Font::system(size)).width >
               gapOf(index).second)
      size -= 0.5;
  for (unsigned index = 0; index < std::size(kTypes); ++index) {
    const auto& type = kTypes[index];
    const auto [left, width] = gapOf(index);
    auto label = platform::ui::makeView<platform::ui::Label>({left, 10, width, 30});
    label->setText(localized(type.label));
    label->setFont(platform::render::Font::system(size));
    label->setBackgroundColor(Color::clear());
    area->addSubview(label);
    // Radio buttons are created in kTypes order, so index 0 is the one pre-selected, matching
    // m_iMarkIndex's starting value of 0.
    auto radio = RadioButton::initWithGroupId(kRadioGroup, index);
    radio->setFrame({type.buttonX, 12, RadioButton::kSize, RadioButton::kSize});
    area->addSubview(radio);
    if (index == 0) radio->setSelected(true);
  }
  // The group registration routes each selection in kRadioGroup to radioButtonSelectedAtIndex.
  RadioButton::addObserver(sharedAs<FeedbackViewController>(), kRadioGroup);
}

void FeedbackViewController::radioButtonSelectedAtIndex(unsigned index, const std::string&) {
  // The index is stored unchecked; submitAddvice checks the range before mapping it to a qaType.
  m_iMarkIndex = int(index);
}

void FeedbackViewController::createTextField() {
  if (content) {
    content->setBorderColor(Color::clear());
    content->setDelegate(weakAs<FeedbackViewController>());
  }
  if (email) {
    email->setDelegate(weakAs<FeedbackViewController>());
    // This fills the address on the first load; viewWillAppear does it again on each return to the
    // page.
    if (auto stored = storedLoginEmail()) email->setText(*stored);
  }
}

// ---- categories ----

void FeedbackViewController::getFeedBackCategory() {
  // Prevents overlapping requests. The flag is cleared only in categoriesReplied, which also runs
  // for a failed reply, because the error argument is ignored and the reply is passed on.
  if (m_bLoadingCategories) return;
  m_bLoadingCategories = true;
  auto weak = weakAs<FeedbackViewController>();
  Account::postRequestInfo(Record::object(), appConfig().getFeedBackCategory(),
                           [weak](const Record& reply, const platform::net::Error&) {
                             if (auto self = weak.lock()) self->categoriesReplied(reply);
                           });
}

void FeedbackViewController::categoriesReplied(const Record& reply) {
  m_bLoadingCategories = false;
  // Categories are added only when showReply reports success. The table is reloaded either way, so
  // its row count follows the array.
  if (showReply(ReplyOutcome::of(reply, {}), nullptr, ReplyShows::quiet()))
    for (auto& category : FeedbackCategory::listOf(reply)) m_pClassificationAry.push_back(std::move(category));
  if (m_pClassificationTable) m_pClassificationTable->reloadData();
}

void FeedbackViewController::classificationClick() {
  if (!m_pClassificationTable) return;
  // Open and closed are told apart by the hidden flag alone. Bringing the table to the front lets
  // it lie over the fields beneath it.
  if (m_pClassificationTable->isHidden()) {
    m_pClassificationTable->setHidden(false);
    if (auto parent = m_pClassificationTable->superview()) parent->bringSubviewToFront(m_pClassificationTable.get());
    UICustomPush::pushPageUp(m_pClassificationTable);
  } else {
    hideCategories();
  }
}

void FeedbackViewController::hideCategories() {
  if (!m_pClassificationTable) return;
  m_pClassificationTable->setHidden(true);
  UICustomPush::pushPageDown(m_pClassificationTable);
}

// An empty or failed list shows a drop-down with no rows.
int FeedbackViewController::numberOfRowsInSection(platform::ui::TableView&, int) {
  return int(m_pClassificationAry.size());
}

double FeedbackViewController::heightForRowAtIndexPath(platform::ui::TableView&, const IndexPath&) {
  return kCategoryRowHeight;
}

std::shared_ptr<platform::ui::TableViewCell> FeedbackViewController::cellForRowAtIndexPath(platform::ui::TableView&,
                                                                                           const IndexPath& indexPath) {
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, kCellIdentifier);
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  // at() throws rather than reading past the array if the table asks for a row it no longer has.
  cell->textLabel()->setText(m_pClassificationAry.at(size_t(indexPath.row)).topicTypeName);
  cell->textLabel()->setFont(platform::render::Font::system(18));
  cell->textLabel()->setBackgroundColor(Color::clear());
  return cell;
}

void FeedbackViewController::didSelectRowAtIndexPath(platform::ui::TableView&, const IndexPath& indexPath) {
  // CurrentSelectRow starts at 0, so without a tap here the first loaded category is sent,
  // although the label still shows its interface-file text.
  if (indexPath.row < 0 || size_t(indexPath.row) >= m_pClassificationAry.size()) return;
  if (m_pSelectClassifityLab)
    m_pSelectClassifityLab->setText(m_pClassificationAry[size_t(indexPath.row)].topicTypeName);
  CurrentSelectRow = indexPath.row;
  hideCategories();
}

void FeedbackViewController::scrollViewTouchesBegan(platform::ui::KeyboardAvoidingScrollView&,
                                                    const platform::ui::TouchSet&, const platform::ui::Event&) {
  // A tap anywhere on the form's background closes the drop-down.
  hideCategories();
}

// ---- typing ----

bool FeedbackViewController::textViewShouldChangeText(platform::ui::TextView& view, platform::ui::TextRange,
                                                      const std::string& replacement) {
  // The Return key closes the keyboard instead of inserting a line break.
  if (replacement == "\n") {
    view.resignFirstResponder();
    return false;
  }
  if (cPlaceholder) {
    // view.text() is the text before the edit. With two or more characters, deleting one still
    // leaves some text, so the placeholder stays hidden. With "a", deleting (an empty replacement)
    // shows it again.
    if (platform::ui::characterCount(view.text()) >= 2)
      cPlaceholder->setHidden(true);
    else
      cPlaceholder->setHidden(!replacement.empty());
  }
  return true;
}

bool FeedbackViewController::textFieldShouldReturn(platform::ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

// ---- submitting ----

bool FeedbackViewController::isContentBank() const {
  if (!content) return false;
  // Only the space character counts as blank here, so a comment made only of line breaks or tabs
  // passes.
  return content->text().find_first_not_of(' ') != std::string::npos;
}

bool FeedbackViewController::sureEmailNum() const { return email && AccountInputRules::isEmail(email->text()); }

bool FeedbackViewController::validateEmailWithString(const std::string& text) {
  return AccountInputRules::isStrictEmail(text);
}

void FeedbackViewController::showTextOnly(const AlertText& text) { ::showTextOnly(*this, text); }

void FeedbackViewController::submitAddvice() {
  // Sending puts the keyboard away, and with it the form comes back into place.
  if (scrollView) scrollView->endEditing();
  // A logged-out user is sent to the login page before any check. On return, viewWillAppear puts
  // the account's address into the field.
  if (!ExamplesOfobjects::getUserLogin()) {
    showTextOnly(AlertText::key("Please login"));
    ExamplesOfobjects::LoginPageMehtod(sharedAs<platform::ui::ViewController>());
    return;
  }
  const std::string comment = content ? content->text() : std::string();
  const std::string address = email ? email->text() : std::string();
  // Only the first failing check shows its message, and nothing is sent.
  if (platform::base::isMissingText(comment) || !isContentBank())
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Please input your comments."));
  if (platform::base::isMissingText(address))
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Please input your registered email address."));
  if (!sureEmailNum())
    return ExamplesOfobjects::showMessageAlert(AlertText::key("Please input a correct E-mail address."));
  // With no categories loaded, row 0 fails because 0 >= 0. The user is told and the list is
  // requested again, unless a request is already running.
  if (CurrentSelectRow < 0 || size_t(CurrentSelectRow) >= m_pClassificationAry.size()) {
    // Nothing to file the comment under yet: ask for the list again.
    ExamplesOfobjects::showMessageAlert(
        AlertText::key("Feedback categories are not loaded yet. Please try again in a moment."));
    getFeedBackCategory();
    return;
  }

  Record parameters = {{"content", comment},
                       {"email", address},
                       {"topicType", m_pClassificationAry[size_t(CurrentSelectRow)].topicType},
                       {"qaTitle", "意见反馈"},
                       {"channelType", "A"}};
  // qaType is added only for an index within kTypes; for example, index 1 sends "B".
  if (m_iMarkIndex >= 0 && size_t(m_iMarkIndex) < std::size(kTypes)) parameters["qaType"] = kTypes[m_iMarkIndex].qaType;
  // The overlay stays up until submitReplied hides it.
  m_pProgressHUD.show(view());
  auto weak = weakAs<FeedbackViewController>();
  Account::postRequestInfo(parameters, appConfig().getUserFeedBack(),
                           [weak](const Record& reply, const platform::net::Error&) {
                             if (auto self = weak.lock()) self->submitReplied(reply);
                           });
}

void FeedbackViewController::submitReplied(const Record& reply) {
  // The overlay is hidden before the outcome is checked, so every path removes it.
  m_pProgressHUD.hide();
  // Lapsed and refused replies share one handler that shows the server's own message.
  const auto refused =
      ReplyShow::run([this](const ReplyOutcome& outcome) { showTextOnly(AlertText::fromServer(outcome.message)); });
  // Only a successful reply gets past this. The comment is then cleared and the placeholder shown
  // again, while the address, type and category stay as they were.
  if (!showReply(ReplyOutcome::of(reply, {}), nullptr,
                 {.empty = ReplyShow::run([this] { showTextOnly(AlertText::key(Account::kNetworkFailureText)); }),
                  .lapsed = refused,
                  .refused = refused}))
    return;
  if (content) content->setText("");
  if (cPlaceholder) cPlaceholder->setHidden(false);
  showTextOnly(AlertText::key("Success! We value your feedback."));
}
