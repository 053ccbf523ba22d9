/*
 * Builds a bottom sheet with Cancel, OK and a wheel sized against the screen, and acts as the
 * wheel's data source and delegate. getTravePlanningMethod sets m_iPlainningMark_, which every
 * data-source method switches on, builds that mode's list once and seeds m_pSelectedCity_ with the
 * first row. didSelectRow keeps m_pSelectedCity_ (and for plates m_iCar_) matched to the wheel,
 * and the delegate reads them after OK. The usual order is create, then getTravePlanningMethod,
 * then selectMark.
 */
#include "src/Utility/Customm/Widgets/CustommPickerView.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/store/plist.h"
#include "platform/ui/application.h"
#include "src/Utility/Customm/Widgets/BottomSheet.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/UICustommFile.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

using platform::base::Color;
using platform::base::Rect;
using platform::base::Record;
using platform::ui::PickerView;

namespace {

// The integer a key starts with, as the keys of the area list are compared
// ("10" after "2"); a key without digits counts as 0.
long long keyValue(const std::string& key) {
  // Leading spaces and one sign are skipped; digits are read up to the first non-digit: " -3x"
  // gives -3, "10" gives 10, "abc" gives 0.
  size_t i = 0;
  while (i < key.size() && std::isspace(static_cast<unsigned char>(key[i]))) ++i;
  bool negative = false;
  if (i < key.size() && (key[i] == '-' || key[i] == '+')) negative = key[i++] == '-';
  long long value = 0;
  // Digits stop being read once the value reaches 2^50, so even with one more digit the result
  // stays well inside long long.
  for (; i < key.size() && std::isdigit(static_cast<unsigned char>(key[i])) && value < (1LL << 50); ++i)
    value = value * 10 + (key[i] - '0');
  return negative ? -value : value;
}

// The values of a dictionary in the order of their keys' integer values.
std::vector<const Record*> inKeyOrder(const Record& dictionary) {
  std::vector<std::pair<long long, const Record*>> entries;
  // A non-object yields no values, so the caller's loops do nothing.
  if (!dictionary.is_object()) return {};
  for (const auto& [key, value] : dictionary.items()) entries.emplace_back(keyValue(key), &value);
  // Keys "1", "10", "2" come out as 1, 2, 10; the stable sort keeps the dictionary's own order for
  // keys of equal value, such as two non-numeric keys (both 0).
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const Record*> values;
  for (const auto& entry : entries) values.push_back(entry.second);
  return values;
}

// A record of one key: that key and what lies under it.
const Record* singleEntry(const Record& record, std::string& key) {
  // Only the first entry is read; a non-object or empty record returns null and leaves key as it
  // was.
  if (!record.is_object() || record.empty()) return nullptr;
  auto it = record.begin();
  key = it.key();
  return &it.value();
}

}  // namespace

std::shared_ptr<CustommPickerView> CustommPickerView::create() {
  auto view = std::make_shared<CustommPickerView>();
  view->build();
  return view;
}

void CustommPickerView::layoutSubviews() {
  build();
  View::layoutSubviews();
}

// The sheet is laid out against the screen, whatever frame the owner gives the view.
void CustommPickerView::build() {
  // The guard keeps later layout passes from adding a second set of subviews.
  if (built_) return;
  built_ = true;
  const auto screen = platform::ui::Application::shared().screenSize();
  const double w = screen.width, h = screen.height;
  setBackgroundColor(Color::clear());

  // The dimming layer covers the whole screen; the 360 high panel starts 350 above the bottom, so
  // its last 10 pt lie below the screen.
  auto layers = addSheetLayers(*this, {0, 0, w, h}, {0, h - 350, w, 360});
  dimmingView_ = layers.dimming;
  pickerBgView_ = layers.panel;
  LocalCfg::changeCtrl(pickerBgView_, 0, 130 / 255.0f, 130 / 255.0f, 129 / 255.0f, 1);

  std::weak_ptr<CustommPickerView> weak = weakAs<CustommPickerView>();
  // Each button holds a member-function pointer of the delegate, so one helper serves both Cancel
  // and OK.
  auto makeButton = [&](const char* key, Rect frame, void (CustommPickerViewDelegata::*message)()) {
    auto button = platform::ui::Button::create();
    button->setFrame(frame);
    button->setTitle(platform::ui::localized(key));
    button->setTitleColor(kAppBlue);
    button->addTarget(
        weak,
        [this, message](platform::ui::Control&, const platform::ui::Event*) {
          // With no live delegate a tap does nothing.
          if (auto d = delegate()) (d.get()->*message)();
        },
        platform::ui::ControlEvent::TouchUpInside);
    pickerBgView_->addSubview(button);
    return button;
  };
  cancelButton_ = makeButton("Cancel", {11, 5, 80, 30}, &CustommPickerViewDelegata::cancelPick);
  // OK ends 5 pt from the right edge: on a 375 wide screen it spans 290 to 370.
  okButton_ = makeButton("OK", {w - 85, 5, 80, 30}, &CustommPickerViewDelegata::surePickData);

  auto line = std::make_shared<platform::ui::View>();
  line->setFrame({0, 40, w, 1});
  line->setBackgroundColor(Color::lightGray());
  pickerBgView_->addSubview(line);

  m_pCityPicker_ = std::make_shared<PickerView>();
  m_pCityPicker_->setFrame({0, 40, w, 320});
  m_pCityPicker_->setShowsSelectionIndicator(true);
  // The view feeds and hears its own wheel, passed weakly so the wheel does not own it.
  m_pCityPicker_->setDataSource(weak);
  m_pCityPicker_->setDelegate(weak);
  pickerBgView_->addSubview(m_pCityPicker_);
}

void CustommPickerView::buildList(int32_t mode) {
  switch (mode) {
    case LocationSource:
      // Empty checks make each list build only once; later calls keep the first result.
      if (m_pLocationAry_.empty())
        for (auto* key : {"My location", "My home", "My office", "Click on the map"})
          m_pLocationAry_.push_back(platform::ui::localized(key));
      break;
    case ProvinceAndCity:
      loadArea();
      break;
    case TravelMode:
      if (m_pTravelMethodAry_.empty())
        for (auto* key : {"TrainShort", "Airplane", "CoachShort"}) m_pTravelMethodAry_.push_back(platform::ui::localized(key));
      break;
    case PlateType:
      if (m_pCarDataAry_.empty()) {
        // Codes "01" to "23" in order, then "99" whose name is localised; didSelectRow turns the
        // code into m_iCar_.
        m_pCarDataAry_ = {{"01", "大型车辆"},   {"02", "小型车辆"},       {"03", "使馆汽车"},     {"04", "领馆汽车"},
                          {"05", "境外汽车"},   {"06", "外籍汽车"},       {"07", "两三轮摩托车"}, {"08", "轻便摩托车"},
                          {"09", "使馆摩托车"}, {"10", "领馆摩托车"},     {"11", "外境摩托车"},   {"12", "外籍摩托车"},
                          {"13", "农用运输"},   {"14", "拖拉机"},         {"15", "挂车"},         {"16", "教练汽车"},
                          {"17", "教练摩托车"}, {"18", "试验汽车"},       {"19", "试验摩托车"},   {"20", "临时入境汽车"},
                          {"21", "临时入境摩托车"}, {"22", "临时行驶车"}, {"23", "公安警车"},
                          {"99", platform::ui::localized("Other")}};
      }
      break;
    default:
      break;
  }
}

// The area list: provinces in the order of their keys, each with its cities
// in the order of theirs. A missing or empty list leaves both wheels empty.
void CustommPickerView::loadArea() {
  // The flag is set before reading, so a missing or broken file is not tried again.
  if (areaLoaded_) return;
  areaLoaded_ = true;
  auto path = UICustommFile::getBundleCfgFilePath("area");
  auto root = path ? platform::store::readPlist(*path) : std::nullopt;
  if (!root) return;
  for (const Record* provinceEntry : inKeyOrder(*root)) {
    Province province;
    // Each province entry is a one-key record, name to city dictionary; one without that shape is
    // skipped.
    const Record* cities = singleEntry(*provinceEntry, province.name);
    if (!cities) continue;
    for (const Record* cityEntry : inKeyOrder(*cities)) {
      std::string city;
      // Only a city entry's key is used; it must still be a non-empty object to count.
      if (singleEntry(*cityEntry, city)) province.cities.push_back(city);
    }
    m_pAreaDic_.push_back(std::move(province));
  }
  // Names are pushed in m_pAreaDic_'s order, so wheel row i is province i.
  for (const auto& p : m_pAreaDic_) m_pProvinceAry_.push_back(p.name);
}

void CustommPickerView::chooseProvince(size_t index) {
  // Out of range, including index 0 of an empty list, clears the choice but keeps the old
  // selectedProvinceIndex_.
  if (index >= m_pAreaDic_.size()) {
    selectedProvince_.clear();
    m_pCityAry_.clear();
    m_pSelectedCity_.clear();
    return;
  }
  selectedProvinceIndex_ = index;
  selectedProvince_ = m_pAreaDic_[index].name;
  m_pCityAry_ = m_pAreaDic_[index].cities;
  // A province with no cities leaves an empty choice.
  m_pSelectedCity_ = m_pCityAry_.empty() ? std::string() : m_pCityAry_.front();
}

void CustommPickerView::getTravePlanningMethod(int32_t mode) {
  build();
  m_iPlainningMark_ = mode;
  // Any other mode, e.g. 9, still becomes the mode, so the wheel reloads with no rows and the last
  // choice stays.
  if (mode >= LocationSource && mode <= PlateType) {
    buildList(mode);
    switch (mode) {
      case LocationSource:
        // front() is only used on modes 1, 3 and 4, whose lists come from fixed items and are
        // never empty.
        m_pSelectedCity_ = m_pLocationAry_.front();
        break;
      case ProvinceAndCity:
        chooseProvince(0);
        break;
      case TravelMode:
        m_pSelectedCity_ = m_pTravelMethodAry_.front();
        break;
      case PlateType:
        m_pSelectedCity_ = m_pCarDataAry_.front().name;
        // 1 matches the first row's code "01".
        m_iCar_ = 1;
        break;
    }
  }
  m_pCityPicker_->reloadAllComponents();
}

void CustommPickerView::selectMark(int32_t mark, const std::string&) {
  build();
  m_iLocationMark_ = mark;
  const double w = platform::ui::Application::shared().screenSize().width;
  // Mark 4 also resets the first wheel, and didSelectRow is called directly so the choice matches
  // that row (in mode 2, the first province and its first city).
  if (mark == 4) {
    m_pCityPicker_->setFrame({0, 40, w, 210});
    m_pCityPicker_->selectRow(0, 0, true);
    didSelectRow(*m_pCityPicker_, 0, 0);
  } else if (mark == 5) {
    m_pCityPicker_->setFrame({0, 50, w, 260});
  } else {
    m_pCityPicker_->setFrame({0, 45, w, 290});
  }
}

int CustommPickerView::numberOfComponentsInPickerView(PickerView&) {
  // Only mode 2 has a second wheel, for cities.
  return m_iPlainningMark_ == ProvinceAndCity ? 2 : 1;
}

int CustommPickerView::numberOfRowsInComponent(PickerView&, int component) {
  switch (m_iPlainningMark_) {
    case LocationSource:
      return static_cast<int>(m_pLocationAry_.size());
    case ProvinceAndCity:
      // The city count follows m_pCityAry_, which chooseProvince replaces on each province change.
      return static_cast<int>(component == 0 ? m_pProvinceAry_.size() : m_pCityAry_.size());
    case TravelMode:
      return static_cast<int>(m_pTravelMethodAry_.size());
    case PlateType:
      return static_cast<int>(m_pCarDataAry_.size());
    default:
      return 0;
  }
}

double CustommPickerView::widthForComponent(PickerView&, int) {
  const double w = platform::ui::Application::shared().screenSize().width;
  // Widths scale from a 320 pt base: on a 375 pt screen, 152.3 per wheel in mode 2, 304.7
  // otherwise.
  return m_iPlainningMark_ == ProvinceAndCity ? w * 130 / 320 : w * 260 / 320;
}

std::string CustommPickerView::rowText(int row, int component) const {
  // Negative or out-of-range rows give empty text rather than failing.
  if (row < 0) return {};
  const auto r = static_cast<size_t>(row);
  auto at = [r](const std::vector<std::string>& list) { return r < list.size() ? list[r] : std::string(); };
  switch (m_iPlainningMark_) {
    case LocationSource:
      return at(m_pLocationAry_);
    case ProvinceAndCity:
      return at(component == 0 ? m_pProvinceAry_ : m_pCityAry_);
    case TravelMode:
      return at(m_pTravelMethodAry_);
    case PlateType:
      return r < m_pCarDataAry_.size() ? m_pCarDataAry_[r].name : std::string();
    default:
      return {};
  }
}

// Label widths are fixed points and do not follow the screen width.
double CustommPickerView::labelWidth(int component) const {
  switch (m_iPlainningMark_) {
    case LocationSource:
      return 120;
    case ProvinceAndCity:
      return component == 0 ? 130 : 140;
    case TravelMode:
      return 78;
    default:
      return 140;
  }
}

std::string CustommPickerView::titleForRow(PickerView&, int row, int component) { return rowText(row, component); }

std::shared_ptr<platform::ui::View> CustommPickerView::viewForRow(PickerView&, int row, int component,
                                                                 std::shared_ptr<platform::ui::View> reusing) {
  // A reused view is kept only if it is a label; otherwise a new centred, clear, 16 pt label is
  // made.
  auto label = std::dynamic_pointer_cast<platform::ui::Label>(reusing);
  if (!label) {
    label = std::make_shared<platform::ui::Label>();
    label->setTextAlignment(platform::render::TextAlignment::Center);
    label->setFont(platform::render::Font::system(16));
    label->setBackgroundColor(Color::clear());
  }
  // Frame and text are set on every call, since a reused label still shows another row's.
  label->setFrame({0, 0, labelWidth(component), 60});
  label->setText(rowText(row, component));
  return label;
}

void CustommPickerView::didSelectRow(PickerView& picker, int row, int component) {
  if (row < 0) return;
  const auto r = static_cast<size_t>(row);
  switch (m_iPlainningMark_) {
    case LocationSource:
    case TravelMode:
      m_pSelectedCity_ = rowText(row, 0);
      break;
    case ProvinceAndCity:
      if (component == 0) {
        // A new province selects its first city and reloads the city wheel, so the choice and the
        // second wheel match.
        chooseProvince(r);
        picker.selectRow(0, 1, true);
        picker.reloadComponent(1);
      } else if (selectedProvinceIndex_ < m_pAreaDic_.size()) {
        const auto& cities = m_pAreaDic_[selectedProvinceIndex_].cities;
        if (r < cities.size()) m_pSelectedCity_ = cities[r];
      }
      break;
    case PlateType:
      if (r < m_pCarDataAry_.size()) {
        m_pSelectedCity_ = m_pCarDataAry_[r].name;
        // The code's integer becomes m_iCar_: "07" gives 7, "99" gives 99.
        m_iCar_ = static_cast<int32_t>(keyValue(m_pCarDataAry_[r].key));
      }
      break;
    default:
      break;
  }
}
