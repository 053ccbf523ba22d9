#pragma once
// The names of the notifications that screens post to one another through
// the default notification centre, each defined once here so that the poster
// and every observer spell it alike. Posted on the main thread; what each
// carries is said beside it. Header only.

// ---- the user's session ----

// A login succeeded (no object). The login page, the push handler's login
// wait and the place card's save-after-login observe it.
inline constexpr const char* kNoticeLoginSuccess = "NoticeLoginSuccess";
// Posted just before kNoticeLoginSuccess after a social-network login.
inline constexpr const char* kLoginNotice = "LoginNotice";
// The user logged out or the session lapsed (no object): the side menu, the
// home screen and the commute page forget the user's data.
inline constexpr const char* kNoticeLoginOut = "NoticeLoginOut";

// ---- buses ----

// The get-off reminder has fired (no object): the arrivals redraw their rows.
inline constexpr const char* kNoticeBusOffReminded = "busOff_Reminded";
// A bus push arrived for the arrivals screen (no object).
inline constexpr const char* kNoticeBusPush = "busreatil_push";

// ---- map searches (posted by the map screens' base, PathPlanningOfMap) ----

// Places found: std::vector<std::shared_ptr<POIAnnotation>> in the answer's
// order, or no object when nothing was found.
inline constexpr const char* kNoticeSearchWord = "NoticeSearchWord";
// Transit or driving plans: a platform::base::Record (a transit plan record,
// or an array of driving plan records); no object when the search failed.
inline constexpr const char* kNoticeRoloadPlanList = "NoticeRoloadPlanList";
// A walking or driving route has been drawn (no object).
inline constexpr const char* kNoticeRouteSuccess = "NoticeRouteSuccess";
// The roads along a route (GetRoadNameFromMap): an array of road records.
inline constexpr const char* kNoticeRoloadNameList = "NoticeRoloadNameList";

// ---- the favourite-road picker and the commute set-up ----

// The roads ticked in the commute set-up mode: an array of road records.
inline constexpr const char* kNoticeSelectRoloadName = "NoticeSelectRoloadName";
// The picker is done with the plan's details page (no object): it closes.
inline constexpr const char* kNoticeRemoveDetailsPage = "NoticeRemoveDetailsPage";
// The commute's days changed (DateSettingViewController): the day mask.
inline constexpr const char* kNoticeDateChange = "NoticeDateChange";

// ---- shared widgets ----

// A button of the option strip (TelescopicOptions) was tapped: the button.
inline constexpr const char* kTelescopicOptionsNotice = "TelescopicOptionsNotice";
// The intercity day pickers (DayPickers.h): "selectDate" with the row as
// decimal text each time the wheel settles; "update" with the tapped cell's
// IndexPath (row = offset) on every tap.
inline constexpr const char* kSelectDateNotice = "selectDate";
inline constexpr const char* kUpdateDayNotice = "update";
