#pragma once
// The user's vehicles, kept on the device only: "searchcarmsg.plist" in the
// documents folder, an array of records in the order they were added
// (`carname`, `carstyle`, `Licenseplatenum`, `ChassisNum`). The identity
// number `IDnum` is personal: it lives in the keychain store, one item for
// all vehicles keyed by each record's `IDref`, and never in the file or a
// log. read() joins it back, so screens see the five keys.
// Main thread only.
#include "platform/base/record.h"

namespace VehicleFile {

inline constexpr const char* kFileName = "searchcarmsg.plist";
inline constexpr const char* kKeychainItem = "searchcarmsg.idnums";

// The vehicles with their identity numbers; an empty array when the file is
// missing or unreadable.
platform::base::Record read();
// Replaces the list whole. False when the keychain or the file could not be
// written; the vehicles read before then stay readable as they were.
bool write(const platform::base::Record& vehicles);

}  // namespace VehicleFile
