#pragma once
// What a row of the pop-up list shows of its record: a traffic camera's name,
// or a place's name over its address (none when the record has no address).
#include <string>

#include "platform/base/record.h"

struct PopListRow {
  std::string title;
  std::string detail;
  static PopListRow fromRecord(const platform::base::Record& row, bool camera);
};
