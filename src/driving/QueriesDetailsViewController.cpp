/*
 * Collects the start and end dates of a violation query for one vehicle, then opens the violation
 * list for them. viewDidLoad lays out two rows, each a bordered line with icon, label and arrow
 * under a right-aligned text field, and an OK button below them. Tapping a field opens one shared
 * date sheet instead of a keyboard; m_iMarkText records which field asked, so getSureDate writes
 * the picked date back into that field. OK checks the dates, then pushes
 * QueriesDetailListViewController with the vehicle record and dates, or the login page for a user
 * who is not logged in.
 */
#include "src/driving/QueriesDetailsViewController.h"

#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustomTextField.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"
#include "src/Utility/Customm/Widgets/UICustomPush.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/driving/CarOwnerViews.h"
#include "src/driving/QueriesDetailListViewController.h"

using platform::base::Color;
using platform::base::Rect;
using platform::ui::localized;

QueriesDetailsViewController::QueriesDetailsViewController() = default;

void QueriesDetailsViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(carowner::pageColor());
  initNav(localized("Detailed inquiry"));
  const double width = view()->bounds().size.width;
  struct Row {
    const char* icon;
    const char* label;
    // A pointer to the member, so the loop can store each field it makes into m_pStartDateText or
    // m_pEndDateText.
    std::shared_ptr<platform::ui::TextField>* field;
  };
  const Row rows[] = {{"lllegalquerues_startDay", "Start Date", &m_pStartDateText},
                      {"startDay_icon", "End Date", &m_pEndDateText}};
  // Rows sit at y 15 and 70; after the loop y is 125, so the OK button lands at 145.
  double y = 15;
  for (const auto& row : rows) {
    // The line is one point wider on each side, so its side borders fall off screen and only the
    // top and bottom borders show.
    auto line = platform::ui::makeView<platform::ui::View>(Rect{-1, y, width + 2, 45});
    line->setBackgroundColor(Color::white());
    line->setBorderColor(Color::rgba(212, 212, 212));
    line->setBorderWidth(1);
    auto icon = platform::ui::makeView<platform::ui::ImageView>(Rect{12, 12, 21, 21});
    icon->setImage(platform::render::imageNamed(row.icon));
    line->addSubview(icon);
    line->addSubview(makeLabel(Rect{42, 0, 100, 45}, platform::render::Font::system(15),
                               UICustomColor::hexStringToColor("454444", 1), localized(row.label)));
    auto arrow = platform::ui::makeView<platform::ui::ImageView>(Rect{width - 22, 14, 9, 16});
    arrow->setImage(platform::render::imageNamed("Customm_arrow"));
    line->addSubview(arrow);
    view()->addSubview(line);
    auto field = std::make_shared<CustomTextField>();
    // The field starts at x 140, past the 100-wide label at 42, and stops 30 short of the right
    // edge, before the arrow at width - 22.
    field->setFrame(Rect{140, y, width - 170, 45});
    field->setTextAlignment(platform::render::TextAlignment::Right);
    field->setFont(platform::render::Font::system(15));
    field->setDelegate(weakAs<QueriesDetailsViewController>());
    view()->addSubview(field);
    *row.field = field;
    y += 55;
  }
  auto ok = carowner::makeBlueButton(Rect{20, y + 20, width - 40, 44}, localized("OK"), 4);
  std::weak_ptr<QueriesDetailsViewController> weak = sharedAs<QueriesDetailsViewController>();
  // The button's closure holds the controller only weakly, so it does not keep the controller
  // alive.
  carowner::onTap(ok, weak, [weak] {
    if (auto self = weak.lock()) self->getIllegalListData();
  });
  view()->addSubview(ok);
}

bool QueriesDetailsViewController::textFieldShouldBeginEditing(platform::ui::TextField& field) {
  // A date is picked, never typed.
  m_iMarkText = &field == m_pStartDateText.get() ? 1 : 2;
  // While the sheet is showing, another tap opens nothing further.
  if (m_pCustommDataPicker && !m_pCustommDataPicker->isHidden()) return false;
  if (!m_pCustommDataPicker) {
    // The sheet is made once, on the first tap, and then reused for both fields.
    m_pCustommDataPicker = CommonDataPicker::create(Rect{0, 0, 320, view()->bounds().size.height});
    m_pCustommDataPicker->setDatadelegate(weakAs<QueriesDetailsViewController>());
    view()->addSubview(m_pCustommDataPicker);
  }
  m_pCustommDataPicker->getPageMark(0);
  view()->bringSubviewToFront(m_pCustommDataPicker.get());
  UICustomPush::pushPageUp(m_pCustommDataPicker);
  m_pCustommDataPicker->setHidden(false);
  return false;
}

void QueriesDetailsViewController::getSureDate(const std::string& date) {
  // A mark other than 1, including 0 before any field was tapped, sends the date to the end field.
  auto& field = m_iMarkText == 1 ? m_pStartDateText : m_pEndDateText;
  if (field) field->setText(date);
}

bool QueriesDetailsViewController::endsBeforeStart(const std::string& start, const std::string& end) {
  // "yyyy-MM-dd" texts order as their days do.
  return end < start;
}

void QueriesDetailsViewController::getIllegalListData() {
  const std::string start = m_pStartDateText->text(), end = m_pEndDateText->text();
  // The checks run in order and only the first failure is shown: missing start, then missing end,
  // then an end before the start.
  const char* failed = platform::base::isMissingText(start) ? "Input start date please."
                       : platform::base::isMissingText(end) ? "Input end date please."
                       : endsBeforeStart(start, end)        ? "Input the correct period please."
                                                            : nullptr;
  if (failed) {
    ExamplesOfobjects::showMessageAlert(AlertText::key(failed));
    return;
  }
  // Both fields give up focus before the login page or the list appears.
  m_pStartDateText->resignFirstResponder();
  m_pEndDateText->resignFirstResponder();
  // A user who is not logged in gets the login page; the form keeps its dates and no list is
  // opened.
  if (!ExamplesOfobjects::getUserLogin()) {
    ExamplesOfobjects::LoginPageMehtod(sharedAs<ViewController>());
    return;
  }
  // The list the form exists for, instead of a bare "no data" alert.
  auto list = std::make_shared<QueriesDetailListViewController>();
  list->setM_pCarMsgDic(m_pCarMsgDic);
  list->setStartDateStr(start);
  list->setEndDateStr(end);
  // Without a navigation controller the list is built but never shown.
  if (auto nav = navigationController()) nav->pushViewController(list, true);
}
