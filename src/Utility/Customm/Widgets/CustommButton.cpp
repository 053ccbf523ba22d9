/*
 * Adds a boolean mark, settable from interface files through the "mark" property, and two attached
 * records to a plain button.
 */
#include "src/Utility/Customm/Widgets/CustommButton.h"

#include <nlohmann/json.hpp>

using platform::base::Record;

// Each record lives in its own heap copy owned by the button: the first starts as an empty object,
// the second as a default record.
CustommButton::CustommButton(platform::ui::ButtonType type)
    : Button(type),
      trafficByIdDic_(std::make_unique<Record>(Record::object())),
      stationInfoDic_(std::make_unique<Record>()) {}

CustommButton::~CustommButton() = default;

std::shared_ptr<CustommButton> CustommButton::create(platform::ui::ButtonType type) {
  return std::make_shared<CustommButton>(type);
}

platform::ui::PropertyResult CustommButton::applyProperty(const std::string& key, const Record& value) {
  // Every other key falls through to the base button's handling.
  if (key != "mark") return Button::applyProperty(key, value);
  // A non-boolean "mark" is rejected and leaves the current mark as it was.
  if (!value.is_boolean()) return platform::ui::PropertyResult::Invalid;
  m_pMark = value.get<bool>();
  return platform::ui::PropertyResult::Applied;
}

// Both setters copy the given record into the held one, so later changes to the caller's record do
// not reach the button.
void CustommButton::setTrafficByIdDic(const Record& record) { *trafficByIdDic_ = record; }

void CustommButton::setStationInfoDic(const Record& record) { *stationInfoDic_ = record; }
