#pragma once
// The keys of the app's key-value table (appKeyValues()) that more than one
// screen reads or writes, each defined once here so that the writer and every
// reader spell it alike. A key only one screen uses stays in that screen.
// Header only.

// ---- the get-off reminder ----
// The arrivals screen stores the watched stop; the app delegate compares each
// location fix with it and fires the reminder.

// The watched stop's position, in degrees as text.
inline constexpr const char* kRemindLat = "BUSREMIND_OFF_Lat";
inline constexpr const char* kRemindLong = "BUSREMIND_OFF_Long";
// The chosen stop's place on its line, the line's direction and the line.
inline constexpr const char* kRemindStrank = "BUSREMIND_OFF_Strank";
inline constexpr const char* kRemindFlag = "BUSREMIND_OFF_Flag";
inline constexpr const char* kRemindLine = "BUSREMIND_OFF_LineID";
// What the rider calls it, "<line> <stop>": named when a new reminder would replace it.
inline constexpr const char* kRemindName = "BUSREMIND_OFF_Name";
// The keys of one stored reminder, removed together when it ends.
inline constexpr const char* kRemindStopKeys[] = {kRemindLat,  kRemindLong, kRemindStrank,
                                                  kRemindFlag, kRemindLine, kRemindName};
// The reminder settings: how it alerts ("ling", "zhen", "lingandzhen",
// "noremind") and how many stops ahead ("1" to "3").
inline constexpr const char* kRemindType = "BUS_REMIND_TYPE";
inline constexpr const char* kRemindStations = "BUS_REMIND_STATIONS";

// ---- the device and the home screen ----

// The push token the system gave this device, sent with a login or a sign-up.
inline constexpr const char* kDeviceTokenKey = "DEVICEIDTOKEN";
// "1" while the user has switched pushes off in the side menu.
inline constexpr const char* kPushOffKey = "ISPUSHNOTICE";
// Set ("0") once the favourites strip has shown the bus tile's explanation;
// while it is unset the home screens keep the explanation ready.
inline constexpr const char* kBusExplanationKey = "busexplanation";
