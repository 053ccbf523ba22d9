/*
 * Helpers the intercity screens share: alerts for failed replies, reading integers from loosely
 * typed reply values, pushing pages on the main navigation, locale-aware date text, loading cell
 * interface files into table cell factories, and sizing labels and lines.
 */
#include "src/intercity/IntercityCommon.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/net/response.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/nib.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "src/Network/Account.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ScreenServices.h"
#include "src/Utility/Customm/UICustommSystemTime.h"
#include "src/Utility/Customm/Widgets/ToolkitScreenServices.h"
#include "src/intercity/IntercityScreens.h"
#include "src/map/PlaceForm.h"

namespace intercity {

ReplyShow connectionLost() { return ReplyShow::networkAlert(Account::NetworkAlert::ConnectionLost); }

ReplyShow serverMessage(const std::string& fallbackKey) {
  return ReplyShow::run([fallbackKey](const ReplyOutcome& outcome) {
    // With no server message and no fallback key, the generic network alert is shown instead.
    if (platform::base::isMissingText(outcome.message) && fallbackKey.empty()) {
      Account::showNetworkAlert();
      return;
    }
    ExamplesOfobjects::showMessageAlert(AlertText::fromServer(outcome.message, fallbackKey));
  });
}

void showAlert(const std::string& key) { ExamplesOfobjects::showMessageAlert(AlertText::key(key)); }

bool sameCity(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Index i must exist in both records and be non-empty, so two empty names never count as one
  // city.
  auto same = [&](size_t i) { return a.size() > i && b.size() > i && !a[i].empty() && a[i] == b[i]; };
  // Example: ["A","X1"] and ["B","X1"] are the same city because their codes match.
  return same(1) || same(0);
}

bool refuseOneCityTwice(const std::vector<std::string>& from, const std::vector<std::string>& to) {
  if (!sameCity(from, to)) return false;
  showAlert(placeform::kSameEndsText);
  return true;
}

long integerOf(const platform::base::Record& record, std::string_view key, long fallback) {
  if (platform::base::isMissing(record, key)) return fallback;
  const auto& value = record.at(std::string(key));
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  // Numbers are truncated toward zero: 2.9 gives 2 and -2.9 gives -2.
  if (value.is_number()) return static_cast<long>(value.get<double>());
  if (!value.is_string()) return fallback;
  const std::string text = value.get<std::string>();
  const char* start = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*start))) ++start;
  char* end = nullptr;
  const long parsed = std::strtol(start, &end, 10);
  // Example: " 12 trains" gives 12, while "abc" leaves end at start and gives fallback.
  return end == start ? fallback : parsed;
}

void pushMainPage(const std::shared_ptr<platform::ui::ViewController>& page) {
  if (!page) return;
  // With no main navigation found, nothing is pushed.
  if (auto nav = ScreenServicesImpl::findMainNavigation()) nav->pushViewController(page, true);
}

// Any language starting with "en" gives en_US; every other language gives zh_CN.
std::string textLocale() { return platform::ui::currentLanguage().rfind("en", 0) == 0 ? "en_US" : "zh_CN"; }

std::string displayTextOfQueryDate(const std::string& queryDate) {
  return UICustommSystemTime::calculateStingToDate(queryDate, textLocale()).value_or(queryDate);
}

std::shared_ptr<platform::ui::Nib> loadCellFile(const std::string& name) {
  // The view classes are registered before loading, so the file's classes can be made.
  registerIntercityViewClasses();
  platform::ui::NibOwner nobody;
  auto loaded = platform::ui::Nib::load(name, nobody);
  if (!loaded.ok()) platform::base::logError("intercity: {}", loaded.error);
  return loaded.nib;
}

void registerCellFile(platform::ui::TableView& table, const std::string& fileName, const std::string& reuseId) {
  // The file holds no view of the table's, so the table may hold it.
  std::shared_ptr<const platform::ui::Nib> file = loadCellFile(fileName);
  if (!file) return;
  table.registerCellFactory(reuseId, [file, reuseId]() -> std::shared_ptr<platform::ui::TableViewCell> {
    // A prototype that is missing or is not a table cell makes the factory answer null.
    auto cell = std::dynamic_pointer_cast<platform::ui::TableViewCell>(file->instantiatePrototype(reuseId).view);
    if (!cell) return nullptr;
    // The file's parts go into the content view, which would otherwise lie
    // over them and take their touches.
    cell->movePartsIntoContentView();
    return cell;
  });
}

std::shared_ptr<platform::ui::Label> lineLabel(platform::base::Rect frame, const platform::render::Font& font,
                                               platform::base::Color color, platform::render::TextAlignment alignment) {
  // Example: with a 17-point line height, a frame 10 high becomes 17 high around the same middle.
  const double line = platform::render::measureText("禾", font).height;
  if (frame.height() < line) frame = {frame.x(), frame.midY() - line / 2, frame.width(), line};
  return makeLabel(frame, font, color, "", alignment);
}

void captionDuration(const std::shared_ptr<platform::ui::Label>& caption,
                     const std::shared_ptr<platform::ui::Label>& duration) {
  if (!caption || !duration) return;
  caption->setHidden(duration->text().empty());
  caption->setText(platform::ui::localized("Duration"));
  constexpr double kGap = 4;
  const auto at = duration->frame();
  const double textWidth =
      std::min(at.width(), platform::render::measureText(duration->text(), duration->font()).width);
  const double width = platform::render::measureText(caption->text(), caption->font()).width;
  // Example: duration maxX 300, text 60 wide and caption 40 wide puts the caption at x 196, 4
  // points before the text.
  caption->setFrame({at.maxX() - textWidth - kGap - width, at.y(), width, at.height()});
}

std::shared_ptr<platform::ui::View> makeLine(platform::base::Rect frame, platform::base::Color color) {
  auto line = std::make_shared<platform::ui::View>();
  line->setFrame(frame);
  line->setBackgroundColor(color);
  return line;
}

}  // namespace intercity
