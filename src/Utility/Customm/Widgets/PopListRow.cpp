/*
 * Picks a row's text: for a camera, "name" with no second line; otherwise "_name" over "_address".
 */
#include "src/Utility/Customm/Widgets/PopListRow.h"

#include <nlohmann/json.hpp>

PopListRow PopListRow::fromRecord(const platform::base::Record& row, bool camera) {
  using platform::base::textOf;
  if (camera) return {.title = textOf(row, "name"), .detail = {}};
  return {.title = textOf(row, "_name"), .detail = textOf(row, "_address")};
}
