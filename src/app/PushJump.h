#pragma once
// The jump codes that push payloads (`jumpId`) and stored messages
// (`msgJumpId`) carry, and the one way to read a code from the server's value.
#include "platform/base/record.h"

struct PushJump {
  static constexpr int kNone = 0;
  static constexpr int kMessageBox = 1;
  static constexpr int kSecretary = 2;
  static constexpr int kBusHome = 101;
  static constexpr int kWebAddress = 298;

  // A number as it is, a text by its leading integer ("101" → 101, "abc" → 0),
  // a boolean as 1 or 0, anything else (absent, null, a list) kNone.
  static int codeOf(const platform::base::Record& value);
  // The code under key of a record; kNone when the record has no such key.
  static int codeOf(const platform::base::Record& record, std::string_view key);
};
