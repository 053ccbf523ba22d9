/*
 * Runs the car-removal screen: a size line with a collapsible two-row size list, a plate field, an
 * OK button, the history list and a warning at the bottom. `layoutBelowSizeLine` places everything
 * below the size line from `isShowCar`, so it must run after every change to that flag. The
 * controller is data source and delegate of both tables and tells them apart by comparing pointers
 * with `m_pCarStyleTable`. `sendMessage` validates the input, rereads the history for the resend
 * rule and opens the composer. Only a Sent result, through `composed`, stores the entry that was
 * prepared beforehand.
 */
#include "src/driving/ParkingAssistanceViewController.h"

#include <algorithm>

#include "platform/device/usage_report.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/text/dates.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/text_view.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/HistoryStore.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/driving/CarOwnerRules.h"
#include "src/driving/CarOwnerViews.h"
#include "src/driving/DrivingValues.h"

using platform::base::Color;
using platform::base::Record;
using platform::base::Rect;
using platform::ui::IndexPath;
using platform::ui::localized;

namespace {

// Passed to the usage report both on appear and on disappear, so the two calls use the same page
// name.
constexpr const char* kPageName = "移车求助";
// Height of the size line, of the plate line and of each row in the size list.
constexpr double kLineHeight = 45;
// The size line's top (10) plus its height (45), so the size list starts right under the line.
constexpr double kSizeListTop = 55;

}  // namespace

// The store is built here but only filled when `readHistory` calls `read`.
ParkingAssistanceViewController::ParkingAssistanceViewController()
    : history_(std::make_unique<history::Store>(history::carRemovals())) {}

ParkingAssistanceViewController::~ParkingAssistanceViewController() = default;

const Record& ParkingAssistanceViewController::history() const { return history_->entries(); }

void ParkingAssistanceViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(carowner::pageColor());
  initNav(localized("Car Removal"));
  const auto size = view()->bounds().size;
  // The closures below are held by views this controller owns, so they capture it weakly to avoid
  // keeping it alive.
  std::weak_ptr<ParkingAssistanceViewController> weak = sharedAs<ParkingAssistanceViewController>();
  navigationItem().setRightBarButtonItem(
      CustomView::rightBarButton(weak, localized("Notes"), Color::white(), nullptr, [weak] {
        if (auto self = weak.lock()) self->pushToTaxiPage();
      }));

  // The size line: a tap opens or closes the size list below it.
  auto sizeLine = platform::ui::Button::create();
  // The frame starts at x -1 and is 2 points wider than the view, so the side borders fall just
  // off screen and only the top and bottom lines show.
  sizeLine->setFrame(Rect{-1, 10, size.width + 2, kLineHeight});
  sizeLine->setBackgroundColor(Color::white());
  sizeLine->setBorderColor(Color::rgba(212, 212, 212));
  sizeLine->setBorderWidth(1);
  auto icon = platform::ui::makeView<platform::ui::ImageView>(Rect{12, 11, 24, 24});
  icon->setImage(platform::render::imageNamed("lllegalquerues_car"));
  sizeLine->addSubview(icon);
  // Width `size.width - 90` leaves room for the icon on the left (ending at 36) and for the arrow
  // at `size.width - 30`.
  carTypeLabel = makeLabel(Rect{46, 0, size.width - 90, kLineHeight}, platform::render::Font::system(16), kAppBlue,
                           localized("Please select vehicle type."));
  sizeLine->addSubview(carTypeLabel);
  auto arrow = platform::ui::makeView<platform::ui::ImageView>(Rect{size.width - 30, 15, 16, 16});
  arrow->setImage(platform::render::imageNamed("customm_iconNormal"));
  sizeLine->addSubview(arrow);
  carowner::onTap(sizeLine, weak, [weak] {
    if (auto self = weak.lock()) self->toggleSizeList();
  });
  view()->addSubview(sizeLine);

  m_pCarStyleTable = std::make_shared<platform::ui::TableView>();
  // Starts with zero height; `layoutBelowSizeLine` gives it 90 points when the list is open.
  m_pCarStyleTable->setFrame(Rect{0, kSizeListTop, size.width, 0});
  m_pCarStyleTable->setScrollEnabled(false);
  m_pCarStyleTable->setDataSource(weakAs<ParkingAssistanceViewController>());
  m_pCarStyleTable->setDelegate(weakAs<ParkingAssistanceViewController>());
  view()->addSubview(m_pCarStyleTable);

  // The plate line: the fixed prefix, then the five characters.
  numBgView = platform::ui::makeView<platform::ui::View>(Rect{10, 0, size.width - 20, kLineHeight});
  numBgView->setBackgroundColor(Color::white());
  numBgView->setBorderColor(Color::rgba(212, 212, 212));
  numBgView->setBorderWidth(1);
  auto plateIcon = platform::ui::makeView<platform::ui::ImageView>(Rect{10, 11, 24, 24});
  plateIcon->setImage(platform::render::imageNamed("parkingAssistance_zhe"));
  numBgView->addSubview(plateIcon);
  auto prefix = makeLabel(Rect{40, 0, 30, kLineHeight}, platform::render::Font::system(18), Color::black(),
                          localized("EnglishBlank"));
  prefix->setTextAlignment(platform::render::TextAlignment::Center);
  numBgView->addSubview(prefix);
  m_pCarNumText = std::make_shared<platform::ui::TextField>();
  // Starts at x 72, just after the prefix label, which spans 40 to 70.
  m_pCarNumText->setFrame(Rect{72, 0, size.width - 20 - 80, kLineHeight});
  m_pCarNumText->setPlaceholder("×××××");
  m_pCarNumText->setFont(platform::render::Font::system(18));
  m_pCarNumText->setClearButtonMode(platform::ui::TextFieldViewMode::WhileEditing);
  m_pCarNumText->setReturnKeyType(platform::ui::ReturnKeyType::Done);
  m_pCarNumText->setDelegate(weakAs<ParkingAssistanceViewController>());
  numBgView->addSubview(m_pCarNumText);
  view()->addSubview(numBgView);

  n_pSureBtn = carowner::makeBlueButton(Rect{10, 0, size.width - 20, 44}, localized("OK"), 3);
  carowner::onTap(n_pSureBtn, weak, [weak] {
    if (auto self = weak.lock()) self->sendMessage();
  });
  view()->addSubview(n_pSureBtn);

  m_pAssistanceTable = std::make_shared<platform::ui::TableView>();
  m_pAssistanceTable->setSeparatorStyle(platform::ui::TableViewCellSeparatorStyle::None);
  m_pAssistanceTable->setBackgroundColor(carowner::pageColor());
  m_pAssistanceTable->setDataSource(weakAs<ParkingAssistanceViewController>());
  m_pAssistanceTable->setDelegate(weakAs<ParkingAssistanceViewController>());
  view()->addSubview(m_pAssistanceTable);

  // Sits 50 points above the bottom; the history list stops 55 points above the bottom, so the
  // list never covers it.
  auto warning = makeLabel(
      Rect{10, size.height - 50, size.width - 20, 40}, platform::render::Font::system(14), Color::rgba(255, 84, 0),
      localized(
          "Prompt, the user can not modify the content of messages sent, or can not get the proper help information"));
  warning->setNumberOfLines(2);
  view()->addSubview(warning);

  // Must come after all four laid-out views exist, because it sets every one of their frames.
  layoutBelowSizeLine();
  readHistory();
}

void ParkingAssistanceViewController::backToFatherView() {
  auto nav = navigationController();
  // When this screen is the only one on a stack that was presented, the whole stack is dismissed;
  // in every other case the base class goes back.
  if (nav && nav->viewControllers().size() == 1 && nav->presentingViewController()) {
    nav->dismissViewController(true);
    return;
  }
  BasicViewController::backToFatherView();
}

void ParkingAssistanceViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  platform::device::UsageReport::beginLogPageView(kPageName);
  // Refreshes the rows from the store's current entries; it does not call `read` again.
  if (m_pAssistanceTable) m_pAssistanceTable->reloadData();
}

void ParkingAssistanceViewController::viewWillDisappear(bool animated) {
  BasicViewController::viewWillDisappear(animated);
  platform::device::UsageReport::endLogPageView(kPageName);
}

// Reads the store first and then reloads, so the rows come from the freshly read entries.
void ParkingAssistanceViewController::readHistory() {
  history_->read();
  if (m_pAssistanceTable) m_pAssistanceTable->reloadData();
}

void ParkingAssistanceViewController::layoutBelowSizeLine() {
  const auto size = view()->bounds().size;
  // Worked numbers with the list closed: open 0, plate line at 70, OK button at 130 and list at
  // 189, so on a 600-point view the list is 356 high. With the list open, open is 90, the plate
  // line is at 160 and the list starts at 279.
  const double open = isShowCar ? 2 * kLineHeight : 0;
  m_pCarStyleTable->setFrame(Rect{0, kSizeListTop, size.width, open});
  const double plateTop = kSizeListTop + 15 + open;
  numBgView->setFrame(Rect{10, plateTop, size.width - 20, kLineHeight});
  n_pSureBtn->setFrame(Rect{10, plateTop + kLineHeight + 15, size.width - 20, 44});
  const double listTop = plateTop + kLineHeight + 15 + 44 + 15;
  // The `max` keeps the height at 0 instead of negative when the view is too short.
  m_pAssistanceTable->setFrame(Rect{0, listTop, size.width, std::max(0.0, size.height - 55 - listTop)});
}

// ---- the size ----

std::string ParkingAssistanceViewController::sizeText(Size size) const {
  // This text labels the size line and is saved in the history entry; `didSelectRowAtIndexPath`
  // compares a saved entry against it to restore the size.
  return localized(size == Size::Large ? "Large Vehicle" : "Small Vehicle");
}

void ParkingAssistanceViewController::toggleSizeList() {
  // The flag changes first, because both the layout and the row count (0 or 2) read it.
  isShowCar = !isShowCar;
  layoutBelowSizeLine();
  m_pCarStyleTable->reloadData();
}

void ParkingAssistanceViewController::chooseSize(Size size) {
  // Choosing a size also closes the list and moves the lines below it back up.
  m_iSelectStyle = size;
  carTypeLabel->setText(sizeText(size));
  isShowCar = false;
  layoutBelowSizeLine();
  m_pCarStyleTable->reloadData();
}

// ---- sending ----

void ParkingAssistanceViewController::sendMessage() {
  const auto carrier = carowner::carrierOf(platform::device::Carrier::current());
  const std::string plate = m_pCarNumText->text();
  // The recipient comes from configuration according to the carrier; any other carrier gets no
  // number.
  std::optional<std::string> number = carrier == carowner::Carrier::FirstNumber    ? appConfig().getCarRemovalNumber1()
                                      : carrier == carowner::Carrier::SecondNumber ? appConfig().getCarRemovalNumber2()
                                                                                   : std::nullopt;
  const bool numberMissing = !number || platform::base::isMissingText(*number);
  // Only the first failing check sets the alert, in this order. For example, a form with no size
  // and an empty plate reports the missing vehicle type. An unsupported carrier or a missing SIM
  // is reported before a missing number, and both an unsupported carrier and a missing number show
  // the same alert.
  const char* failed = m_iSelectStyle == Size::None                ? "Please select vehicle type."
                       : platform::base::isMissingText(plate)      ? "Please input registration number."
                       : !carowner::isPlateText(plate)             ? "Wrong registration number"
                       : carrier == carowner::Carrier::Unsupported ? "Not supported by your mobile carrier."
                       : carrier == carowner::Carrier::NoSim       ? "No SIM card found."
                       : numberMissing                             ? "Not supported by your mobile carrier."
                                                                   : nullptr;
  if (failed) {
    ExamplesOfobjects::showMessageAlert(AlertText::key(failed));
    return;
  }
  m_pCarNumText->resignFirstResponder();
  // Rereads the stored history so the 10-minute check sees the entries as saved, not the copy
  // loaded earlier.
  readHistory();
  const auto now = platform::text::now();
  if (carowner::mustWaitBeforeResend(history_->entries(), plate, now)) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("Please re-send after 10 mins."));
    return;
  }
  if (!platform::device::MessageComposer::canSendText()) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("This device cannot send text messages."));
    return;
  }
  // The entry records the plate, the time and the size label's text now, but it goes into the
  // history only in `composed`.
  const Record entry = driving::CarRemoval{plate, carowner::historyTime(now), carTypeLabel->text()}.toRecord();
  platform::device::TextMessageDraft draft;
  // `number` holds a value here, because an absent or missing number has already stopped the send.
  draft.recipients = {*number};
  draft.body = carowner::removalBody(plate, m_iSelectStyle == Size::Large);
  draft.barTintColor = Color::black();
  std::weak_ptr<ParkingAssistanceViewController> weak = sharedAs<ParkingAssistanceViewController>();
  // The composer is dismissed for every result before `composed` runs. The weak capture means a
  // screen that has already closed stores nothing.
  platform::device::MessageComposer::present(std::move(draft), [weak, entry](platform::device::MessageComposeResult r) {
    platform::device::MessageComposer::dismiss(true);
    if (auto self = weak.lock()) self->composed(r, entry);
  });
}

void ParkingAssistanceViewController::composed(platform::device::MessageComposeResult result, const Record& entry) {
  // Only a message that went out starts the 10 minutes: a cancelled one asked nobody.
  if (result != platform::device::MessageComposeResult::Sent) return;
  // Adds the entry to the store, then reloads the table so the new row appears.
  history_->add(entry);
  m_pAssistanceTable->reloadData();
}

void ParkingAssistanceViewController::clearnEvent() {
  // When clearing fails, an alert is shown and the list keeps its rows.
  if (!history_->clear()) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("Cleared failure"));
    return;
  }
  m_pAssistanceTable->reloadData();
  ExamplesOfobjects::showMessageAlert(AlertText::key("Cleared successfully."));
}

void ParkingAssistanceViewController::pushToTaxiPage() {
  // Without a navigation controller the tap does nothing.
  if (auto nav = navigationController())
    nav->pushViewController(std::make_shared<ParkingExplanationViewController>(), true);
}

// The Done key only hides the keyboard; sending is left to the OK button.
bool ParkingAssistanceViewController::textFieldShouldReturn(platform::ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

// ---- the two lists ----

int ParkingAssistanceViewController::numberOfRowsInSection(platform::ui::TableView& table, int) {
  // The size list has two rows while it is open and none while it is closed.
  if (&table == m_pCarStyleTable.get()) return isShowCar ? 2 : 0;
  // Row 0 is the clear row, followed by one row for each entry, so 3 entries give 4 rows. An empty
  // history shows no rows at all, not even the clear row.
  return history_->entries().empty() ? 0 : int(history_->entries().size()) + 1;
}

double ParkingAssistanceViewController::heightForRowAtIndexPath(platform::ui::TableView& table,
                                                                const IndexPath& indexPath) {
  if (&table == m_pCarStyleTable.get()) return kLineHeight;
  // A 35-point clear row, matching its label's height, and 65-point entry rows.
  return indexPath.row == 0 ? 35 : 65;
}

std::shared_ptr<platform::ui::TableViewCell> ParkingAssistanceViewController::cellForRowAtIndexPath(
    platform::ui::TableView& table, const IndexPath& indexPath) {
  // Makes a fresh cell on each call; these tables reuse no cells.
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "ROW");
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  const double width = table.bounds().size.width;
  if (&table == m_pCarStyleTable.get()) {
    // Row 0 is Large and row 1 is Small, the same mapping `didSelectRowAtIndexPath` uses.
    cell->textLabel()->setText(sizeText(indexPath.row == 0 ? Size::Large : Size::Small));
    cell->textLabel()->setFont(platform::render::Font::system(17));
    return cell;
  }
  if (indexPath.row == 0) {
    cell->setBackgroundColor(Color::rgba(200, 200, 200));
    auto clear = makeLabel(Rect{0, 0, width, 35}, platform::render::Font::system(18), Color::black(),
                           localized("Clear history record"));
    clear->setTextAlignment(platform::render::TextAlignment::Center);
    cell->contentView()->addSubview(clear);
    return cell;
  }
  // Row r shows entry r − 1; a row past the end of the entries gets a blank cell.
  if (size_t(indexPath.row - 1) >= history_->entries().size()) return cell;
  const auto entry =
      driving::CarRemoval::fromRecord(history_->entries()[size_t(indexPath.row - 1)]).value_or(driving::CarRemoval{});
  auto icon = platform::ui::makeView<platform::ui::ImageView>(Rect{12, 20, 24, 24});
  icon->setImage(platform::render::imageNamed("parking_icon"));
  cell->contentView()->addSubview(icon);
  cell->contentView()->addSubview(makeLabel(Rect{46, 8, width - 56, 25}, platform::render::Font::system(17),
                                            Color::black(), localized("EnglishBlank") + entry.plate));
  cell->contentView()->addSubview(makeLabel(Rect{46, 34, width - 56, 22}, platform::render::Font::system(15),
                                            Color::darkGray(), localized("Delivery time") + entry.time));
  return cell;
}

void ParkingAssistanceViewController::didSelectRowAtIndexPath(platform::ui::TableView& table,
                                                              const IndexPath& indexPath) {
  if (&table == m_pCarStyleTable.get()) {
    chooseSize(indexPath.row == 0 ? Size::Large : Size::Small);
    return;
  }
  if (indexPath.row == 0) {
    clearnEvent();
    return;
  }
  if (size_t(indexPath.row - 1) >= history_->entries().size()) return;
  const auto entry =
      driving::CarRemoval::fromRecord(history_->entries()[size_t(indexPath.row - 1)]).value_or(driving::CarRemoval{});
  m_pCarNumText->setText(entry.plate);
  // The saved size is the localized text from when it was sent. It restores a size only if it
  // matches the text in the current language; otherwise the chosen size stays as it was.
  const std::string& style = entry.size;
  if (style == sizeText(Size::Large))
    chooseSize(Size::Large);
  else if (style == sizeText(Size::Small))
    chooseSize(Size::Small);
}

// ---- the Notes page ----

void ParkingExplanationViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(carowner::pageColor());
  initNav(localized("Notes"));
  const auto size = view()->bounds().size;
  auto heading =
      makeLabel(Rect{0, 10, size.width, 40}, platform::render::Font::system(25), Color::black(), localized("Notes"));
  heading->setFont(platform::render::Font::boldSystem(25));
  heading->setTextAlignment(platform::render::TextAlignment::Center);
  view()->addSubview(heading);
  // Fills the view from just below the heading down to 10 points above the bottom.
  auto text = platform::ui::makeView<platform::ui::TextView>(Rect{10, 55, size.width - 20, size.height - 65});
  text->setEditable(false);
  text->setBackgroundColor(Color::clear());
  text->setFont(platform::render::Font::system(16));
  text->setTextColor(UICustomColor::hexStringToColor("646363", 1));
  text->setText(localized("Move the car service"));
  view()->addSubview(text);
}
