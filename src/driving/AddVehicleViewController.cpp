/*
 * Runs the add-or-edit vehicle form. getMsgMark sets the mode and index, then viewDidLoad builds
 * the three text fields, the type label, the grouped table and the hidden plate-type picker once.
 * In edit mode, viewWillAppear loads the stored vehicle into draft_ and the fields. Table cells
 * only host these long-lived views, and the picker fills draft_'s type. saveCarMsg validates the
 * fields, merges the typed text into a copy of draft_ and writes the vehicle file.
 */
#include "src/driving/AddVehicleViewController.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/CustomView.h"
#include "src/Utility/Customm/Widgets/UICustomColor.h"
#include "src/Utility/Customm/Widgets/UICustomPush.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"
#include "src/driving/CarOwnerRules.h"
#include "src/driving/CarOwnerViews.h"
#include "src/driving/VehicleFile.h"

using platform::base::Color;
using platform::base::Record;
using platform::base::Rect;
using platform::ui::IndexPath;
using platform::ui::localized;

namespace {

Color fieldColor() { return UICustomColor::hexStringToColor("4c4d4d", 1); }

std::shared_ptr<platform::ui::TextField> makeField(const std::string& placeholderKey) {
  auto field = std::make_shared<platform::ui::TextField>();
  field->setFont(platform::render::Font::named("Helvetica", 16));
  field->setTextColor(fieldColor());
  field->setReturnKeyType(platform::ui::ReturnKeyType::Done);
  // An empty key leaves the placeholder blank instead of looking up a localized text for it.
  field->setPlaceholder(placeholderKey.empty() ? "" : localized(placeholderKey));
  return field;
}

}  // namespace

AddVehicleViewController::AddVehicleViewController() = default;

// Must run before viewDidLoad, which reads m_iPageMark to choose placeholders, and before
// viewWillAppear, which decides from it whether to load a vehicle.
void AddVehicleViewController::getMsgMark(int mark, int editIndex) {
  m_iPageMark = mark;
  m_pEditMark = editIndex;
}

void AddVehicleViewController::viewDidLoad() {
  BasicViewController::viewDidLoad();
  view()->setBackgroundColor(carowner::pageColor());
  initNav(localized("Driving Record"));
  // The button's closure holds a weak pointer, so it does not keep the controller alive; after the
  // controller is gone a tap does nothing.
  std::weak_ptr<AddVehicleViewController> weak = sharedAs<AddVehicleViewController>();
  navigationItem().setRightBarButtonItem(
      CustomView::rightBarButton(weak, localized("OK"), Color::white(), nullptr, [weak] {
        if (auto self = weak.lock()) self->saveCarMsg();
      }));

  const auto size = view()->bounds().size;
  // The fields are made once: the cells that show them come and go.
  const bool adding = m_iPageMark != 1;
  plateField_ = makeField("");
  if (adding) plateField_->setPlaceholder("×××××");
  chassisField_ = makeField(adding ? "Please input last 6 digits of chasis number." : "");
  identityField_ = makeField(adding ? "Please input ID No." : "");
  for (const auto& field : {plateField_, chassisField_, identityField_})
    field->setDelegate(weakAs<AddVehicleViewController>());

  typeLabel_ = makeLabel(Rect{50, 0, size.width - 90, 47}, platform::render::Font::system(20), kAppBlue,
                         localized("Please select vehicle type."));
  // The label is first made with the system font and then switched to Helvetica 20 to match the
  // fields' typeface.
  typeLabel_->setFont(platform::render::Font::named("Helvetica", 20));

  m_pAddVehicleTable = std::make_shared<platform::ui::TableView>(platform::ui::TableViewStyle::Grouped);
  m_pAddVehicleTable->setFrame(Rect{0, 0, size.width, size.height});
  m_pAddVehicleTable->setBackgroundColor(carowner::pageColor());
  m_pAddVehicleTable->setDataSource(weakAs<AddVehicleViewController>());
  m_pAddVehicleTable->setDelegate(weakAs<AddVehicleViewController>());
  view()->addSubview(m_pAddVehicleTable);

  m_pCustommPickerView = CustommPickerView::create();
  m_pCustommPickerView->setFrame(Rect{0, 0, size.width, size.height});
  m_pCustommPickerView->setDelegate(weakAs<AddVehicleViewController>());
  m_pCustommPickerView->getTravePlanningMethod(CustommPickerView::PlateType);
  m_pCustommPickerView->selectMark(5);
  // Starts hidden; showPlateTypes and hideSheet both use isHidden as the sheet's state, so each
  // acts only from the opposite state.
  m_pCustommPickerView->setHidden(true);
  view()->addSubview(m_pCustommPickerView);
}

void AddVehicleViewController::viewWillAppear(bool animated) {
  BasicViewController::viewWillAppear(animated);
  if (m_iPageMark != 1) return;
  // Reread each time the form appears, so an edit starts from what is in the file now.
  m_pReadCarMsgAry = VehicleFile::read();
  // An index outside the file leaves draft_ and the fields as they were; saveCarMsg later adds the
  // vehicle as a new one.
  if (m_pEditMark < 0 || size_t(m_pEditMark) >= m_pReadCarMsgAry.size()) return;
  // A record fromRecord cannot turn into a Vehicle yields an empty one. draft_ is then set but has
  // no typeName, so failedCheck asks for a type before saving.
  draft_ = carowner::Vehicle::fromRecord(m_pReadCarMsgAry[size_t(m_pEditMark)]).value_or(carowner::Vehicle{});
  typeLabel_->setText(draft_->typeName);
  plateField_->setText(draft_->plate);
  chassisField_->setText(draft_->chassis);
  identityField_->setText(draft_->identity);
}

// ---- the table ----

std::shared_ptr<platform::ui::TableViewCell> AddVehicleViewController::cellForRowAtIndexPath(
    platform::ui::TableView& table, const IndexPath& indexPath) {
  // A fresh cell is made on every call with no reuse; only the shared label and fields carry state
  // between cells.
  auto cell = std::make_shared<platform::ui::TableViewCell>(platform::ui::TableViewCellStyle::Default, "FORM");
  cell->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
  const double width = table.bounds().size.width;
  if (indexPath.section == 0) {
    auto icon = platform::ui::makeView<platform::ui::ImageView>(Rect{12, 12, 24, 24});
    icon->setImage(platform::render::imageNamed("lllegalquerues_car"));
    cell->contentView()->addSubview(icon);
    // The one type label is moved into the newest cell. Without removeFromSuperview it would stay
    // attached to the old cell as well as being added to this one.
    typeLabel_->removeFromSuperview();
    cell->contentView()->addSubview(typeLabel_);
    cell->setAccessoryType(platform::ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
  }
  struct Row {
    const char* label;
    std::shared_ptr<platform::ui::TextField> field;
  };
  const Row rows[] = {
      {"Registration No.:", plateField_}, {"Chasis No.: ", chassisField_}, {"ID No.: ", identityField_}};
  // Clamps the row to 0..2 so a stray index path reuses the nearest row instead of reading past
  // rows; for example, row 5 shows the identity row.
  const Row& row = rows[std::min(std::max(indexPath.row, 0), 2)];
  auto label = makeLabel(Rect{12, 0, 90, 47}, platform::render::Font::system(16), fieldColor(), localized(row.label));
  label->setFont(platform::render::Font::named("Helvetica", 16));
  cell->contentView()->addSubview(label);
  // Just past the caption: 12 left margin plus 90 caption width.
  double x = 102;
  // Only the plate row has the extra 24-point label before its field, so its field starts at 126
  // and is width − 138 wide.
  if (indexPath.row == 0) {
    cell->contentView()->addSubview(
        makeLabel(Rect{x, 0, 24, 47}, platform::render::Font::system(16), fieldColor(), localized("EnglishBlank")));
    x += 24;
  }
  row.field->removeFromSuperview();
  row.field->setFrame(Rect{x, 8, width - x - 12, 31});
  cell->contentView()->addSubview(row.field);
  return cell;
}

void AddVehicleViewController::didSelectRowAtIndexPath(platform::ui::TableView&, const IndexPath& indexPath) {
  if (indexPath.section == 0) showPlateTypes();
}

void AddVehicleViewController::showPlateTypes() {
  // Does nothing while the sheet is already up, so repeated taps do not push it up twice.
  if (!m_pCustommPickerView || !m_pCustommPickerView->isHidden()) return;
  // Any open keyboard is dismissed before the sheet slides up.
  endTyping();
  view()->bringSubviewToFront(m_pCustommPickerView.get());
  UICustomPush::pushPageUp(m_pCustommPickerView);
  m_pCustommPickerView->setHidden(false);
}

void AddVehicleViewController::hideSheet() {
  if (!m_pCustommPickerView || m_pCustommPickerView->isHidden()) return;
  UICustomPush::pushPageDown(m_pCustommPickerView);
  m_pCustommPickerView->setHidden(true);
}

void AddVehicleViewController::endTyping() {
  for (const auto& field : {plateField_, chassisField_, identityField_})
    if (field) field->resignFirstResponder();
}

void AddVehicleViewController::surePickData() {
  // In add mode, picking a type is what first creates draft_; failedCheck refuses to save until
  // then.
  if (!draft_) draft_ = carowner::Vehicle{};
  draft_->typeName = m_pCustommPickerView->returnSureData();
  draft_->typeCode = carowner::plateTypeCode(m_pCustommPickerView->returnCarMark());
  typeLabel_->setText(m_pCustommPickerView->returnSureData());
  hideSheet();
}

void AddVehicleViewController::cancelPick() { hideSheet(); }

// Starting to type in any field puts the sheet away.
void AddVehicleViewController::textFieldDidBeginEditing(platform::ui::TextField&) { hideSheet(); }

bool AddVehicleViewController::textFieldShouldReturn(platform::ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

// ---- saving ----

std::string AddVehicleViewController::failedCheck() const {
  // Checks run in order and stop at the first failure, so the alert names one problem at a time.
  // Missing text is tested before format, so an empty plate asks for input rather than saying it
  // is wrong.
  if (!draft_ || draft_->typeName.empty()) return "Please choose the type of vehicle.";
  if (platform::base::isMissingText(plateField_->text())) return "Please input registration number.";
  if (!carowner::isPlateText(plateField_->text())) return "Wrong registration number";
  if (platform::base::isMissingText(chassisField_->text())) return "Please input last 6 digits of chasis number.";
  if (!carowner::isChassisText(chassisField_->text())) return "Chasis number contains 6 digits/letters.";
  if (platform::base::isMissingText(identityField_->text())) return "Please input ID No.";
  if (!carowner::isIdentityText(identityField_->text())) return "Wrong ID No.";
  return "";
}

void AddVehicleViewController::saveCarMsg() {
  if (const std::string failed = failedCheck(); !failed.empty()) {
    ExamplesOfobjects::showMessageAlert(AlertText::key(failed));
    return;
  }
  // The checks passed, so a type was picked or loaded.
  carowner::Vehicle vehicle = *draft_;
  // The fields are read at save time; draft_ only supplies what the form does not show, such as
  // the type code and, when editing, the stored reference.
  vehicle.identity = identityField_->text();
  // The plate is stored upper-cased, whatever case was typed.
  vehicle.plate = carowner::upperAscii(plateField_->text());
  vehicle.chassis = chassisField_->text();
  // Taken from the label, which surePickData and viewWillAppear keep equal to the draft's type
  // name.
  vehicle.typeName = typeLabel_->text();

  // Read again here rather than reusing m_pReadCarMsgAry, so the index is checked against the file
  // as it is now.
  Record vehicles = VehicleFile::read();
  const bool editing = m_iPageMark == 1 && m_pEditMark >= 0 && size_t(m_pEditMark) < vehicles.size();
  if (editing) {
    vehicles[size_t(m_pEditMark)] = vehicle.toRecord();
  } else {
    // A new vehicle, also when the edited one has gone meanwhile: nothing typed is lost.
    vehicle.reference.clear();
    vehicles.push_back(vehicle.toRecord());
  }
  if (!VehicleFile::write(vehicles)) {
    ExamplesOfobjects::showMessageAlert(AlertText::key("Could not save the vehicle."));
    return;
  }
  // Leaves only after a successful write; every failure above returns with the form unchanged.
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
