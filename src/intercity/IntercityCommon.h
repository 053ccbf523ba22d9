#pragma once
// What the intercity screens share: their replies' failure alerts, reading a
// reply value as an integer, opening a page over the whole frame, and the
// labels and lines their rows are built from. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/color.h"
#include "platform/base/geometry.h"
#include "platform/base/record.h"
#include "platform/render/text_layout.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ViewMakers.h"

namespace platform::net {
struct Error;
}
namespace platform::ui {
class Label;
class Nib;
class TableView;
class View;
class ViewController;
}  // namespace platform::ui

namespace intercity {

// No answer, as these screens report it: "Alert" / "Network failure. Server
// connection lost." / "OK" (nothing for a cancelled request: ReplyShows' default).
ReplyShow connectionLost();
// A refusal, as these screens report it: "Alert" with the reply's `message` as
// the server words it, else fallbackKey; with neither, the network alert (a
// refusal that gives no reason is still a failure the user hears of).
ReplyShow serverMessage(const std::string& fallbackKey = "");
// "Alert" with one of our own texts.
void showAlert(const std::string& key);

// Whether two city records ([name, code, pinyin], as the city picker gives
// them) name one city: the same code, or the same name.
bool sameCity(const std::vector<std::string>& a, const std::vector<std::string>& b);
// A form's search between two cities goes only between two different ones:
// for one city twice it says so (the place forms' same-ends notice) and
// answers true, and the form sends nothing.
bool refuseOneCityTwice(const std::vector<std::string>& from, const std::vector<std::string>& to);

// The leading integer of a value or of its text, as the server may send
// either; fallback when there is none (absent, null, not a number).
long integerOf(const platform::base::Record& record, std::string_view key, long fallback = 0);

// Pushes page, animated, on the app's main navigation controller, over the
// whole frame (a tab container's own controllers stay below it).
void pushMainPage(const std::shared_ptr<platform::ui::ViewController>& page);

// The locale of the app's language, for the words a date shows (weekday
// names): the Chinese app says 星期二 whatever the phone is set to.
std::string textLocale();
// The display text "yyyy-MM-dd EEEE" of a query date "yyyy-MM-dd" (the
// server's date, say); the text itself when it is no such date.
std::string displayTextOfQueryDate(const std::string& queryDate);

// A cell interface file (its prototypes), loaded with the intercity view
// classes registered; null, logged, when it cannot be loaded. A table holds
// the file weakly: the screen keeps it.
std::shared_ptr<platform::ui::Nib> loadCellFile(const std::string& name);

// Lets table make cells of the prototype reuseId of a cell interface file.
void registerCellFile(platform::ui::TableView& table, const std::string& fileName, const std::string& reuseId);

// A transparent, single-line label (the shared makeLabel) whose frame is at
// least one line of its font high: a lower frame grows about its middle.
std::shared_ptr<platform::ui::Label> lineLabel(
    platform::base::Rect frame, const platform::render::Font& font, platform::base::Color color,
    platform::render::TextAlignment alignment = platform::render::TextAlignment::Left);
// Shows "Duration" in caption on duration's line, ending just before the
// duration's right-aligned text; hidden while there is no duration.
void captionDuration(const std::shared_ptr<platform::ui::Label>& caption,
                     const std::shared_ptr<platform::ui::Label>& duration);
// A plain coloured view: lines, bands and separators.
std::shared_ptr<platform::ui::View> makeLine(platform::base::Rect frame, platform::base::Color color);

}  // namespace intercity
