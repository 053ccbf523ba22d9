/*
 * Runs a weather card: it registers the label class its interface file names, binds four outlets,
 * requests the weather on load and embeds a strip controller in TempView. The reply's "result"
 * object drives initUI, which sets the temperature text, an image whose name is checked first, and
 * a two-line message chosen by messageType. refreshData asks for the weather again and, when the
 * strip plays BusCollectionRole, asks it for data too. isShowBusUI shows the strip only to a
 * logged-in user whose showBusData setting is 1.
 */
#include "src/nearby/WeatherSecretary.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/render/canvas.h"
#include "platform/render/image.h"
#include "platform/render/text_layout.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/Utility/Customm/Widgets/ScreenRegistry.h"
#include "src/roles/BusCollectionRole.h"

using platform::base::isMissing;
using platform::base::Record;
using platform::base::textOf;

namespace {

// The card's message: the warning on the first line and the message (or the
// city's traffic) on the second, each cut short with an ellipsis rather than
// wrapped, so that a long warning never pushes the second line out of sight.
class MessageLinesLabel : public platform::ui::Label {
 public:
  static constexpr const char* kClassName = "WeatherMessageLabel";
  std::string className() const override { return kClassName; }

  platform::base::Rect textRectForBounds(const platform::base::Rect& bounds, int) const override {
    // Centres the text block vertically, with its height capped at the bounds, e.g. 2 lines of 18
    // in 50-point bounds give h 36, starting 7 points down.
    const double h = std::min(double(lines().size()) * lineHeight(), bounds.height());
    return {bounds.x(), bounds.y() + (bounds.height() - h) / 2, bounds.width(), h};
  }
  void drawTextInRect(platform::render::Canvas& canvas, const platform::base::Rect& rect) override {
    double y = rect.y();
    for (const auto& line : lines()) {
      // Each line is laid out alone, on one line, cut off at its tail, and clipped to the label's
      // bounds; the next line starts one lineHeight lower.
      const platform::render::TextLayout layout(line, font(), textColor(), rect.width(), 1, textAlignment(),
                                                platform::render::LineBreak::TruncateTail);
      canvas.save();
      canvas.clipRect(bounds());
      layout.draw(canvas, {rect.x(), y});
      canvas.restore();
      y += lineHeight();
    }
  }

 private:
  // The text's lines, no more than the label's number of lines.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    // Empty text yields no lines, so textRectForBounds gives a zero-height rect.
    if (text().empty()) return out;
    // A number of lines of 0 or less means no limit; e.g. "a\nb\nc" with a limit of 2 gives "a"
    // and "b".
    const size_t limit = numberOfLines() > 0 ? size_t(numberOfLines()) : std::string::npos;
    for (size_t start = 0; out.size() < limit;) {
      const size_t end = text().find('\n', start);
      out.push_back(text().substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out;
  }
  // The line height is measured from a single character in the label's font.
  double lineHeight() const { return platform::render::measureText("国", font()).height; }
};

// Accepts only ASCII letters, digits and underscores, e.g. "sun_1" passes while "../x" and "" do
// not.
bool isPlainName(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace

WeatherSecretary::WeatherSecretary(std::string interfaceFile)
    // Made by class name without a file: the card's own.
    : ViewController(interfaceFile.empty() ? std::string(kClassName) : std::move(interfaceFile)) {
  // The card's interface file names its message label's class.
  auto& classes = platform::ui::ClassRegistry::shared();
  // Adding only if missing lets every card constructed register the class without clashing.
  classes.addIfMissing<MessageLinesLabel>(MessageLinesLabel::kClassName);
  outlets().bind("n_pWeatherLab", n_pWeatherLab);
  outlets().bind("n_pWeatherImg", n_pWeatherImg);
  outlets().bind("n_pStateLab", n_pStateLab);
  outlets().bind("TempView", TempView);
}

void WeatherSecretary::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(platform::base::Color::rgba(0, 55, 255));
  getWeatherData();
  addStrip();
}

void WeatherSecretary::addStrip() {
  // A strip handed in through the setter is kept; otherwise one is made from the registry by class
  // name, once.
  if (!strip_) strip_ = ScreenRegistry::shared().create(kStripClassName);
  // Without a strip or a TempView outlet the card simply has no strip.
  if (!strip_ || !TempView) return;
  auto stripView = strip_->view();
  // The strip fills TempView's bounds.
  stripView->setFrame(TempView->bounds());
  TempView->addSubview(stripView);
  // Hidden until isShowBusUI knows there is something to show.
  stripView->setHidden(true);
}

void WeatherSecretary::setM_pBusCollectionViewController(std::shared_ptr<platform::ui::ViewController> strip) {
  // Only replaces the pointer; the strip's view is added to TempView only by addStrip, so this
  // must come before viewDidLoad to be embedded.
  strip_ = std::move(strip);
}

// ---- the weather ----

void WeatherSecretary::getWeatherData() {
  std::weak_ptr<WeatherSecretary> weak = sharedAs<WeatherSecretary>();
  Account::postRequestInfo(Record::object(), appConfig().getWeatherQuery(),
                           [weak](const Record& reply, const platform::net::Error& error) {
                             if (auto self = weak.lock()) self->handleReply(reply, error);
                           });
}

void WeatherSecretary::handleReply(const Record& reply, const platform::net::Error& error) {
  // A failed or refused reply stops here without showing a message, so the card keeps what it
  // showed.
  if (!showReply(ReplyOutcome::of(reply, error), nullptr, ReplyShows::quiet())) return;
  const auto result = reply.find("result");
  // A reply without an object "result" is ignored.
  if (result == reply.end() || !result->is_object()) return;
  initUI(*result);
}

std::string WeatherSecretary::temperatureText(const Record& result) {
  // E.g. low 12 and high 20 give "12~20℃"; one alone gives just that value with ℃; neither gives
  // "".
  const bool low = !isMissing(result, "lowtemperature"), high = !isMissing(result, "hightTemperature");
  if (low && high) return fmt::format("{}~{}℃", textOf(result, "lowtemperature"), textOf(result, "hightTemperature"));
  if (low) return fmt::format("{}℃", textOf(result, "lowtemperature"));
  if (high) return fmt::format("{}℃", textOf(result, "hightTemperature"));
  return "";
}

std::string WeatherSecretary::pictureName(const Record& result) {
  const std::string name = textOf(result, "weatherCoin", "");
  // A plain name only: the server's text must not walk the image folders.
  if (!isPlainName(name) || !platform::render::imageNamed(name)) return "";
  return name;
}

void WeatherSecretary::initUI(const Record& result) {
  if (n_pWeatherLab) n_pWeatherLab->setText(temperatureText(result));
  picture_ = pictureName(result);
  if (n_pWeatherImg) n_pWeatherImg->setImage(picture_.empty() ? nullptr : platform::render::imageNamed(picture_));
  // A missing or non-numeric messageType parses as 0.
  const long type = std::strtol(textOf(result, "messageType", "0").c_str(), nullptr, 10);
  // Only types 1, 2 and 3 set the message; any other type leaves the label's earlier text.
  if (!n_pStateLab) return;
  if (type == 1 || type == 2)
    n_pStateLab->setText(textOf(result, "warn", "") + "\n" + textOf(result, "messageContent", ""));
  else if (type == 3)
    n_pStateLab->setText(textOf(result, "warn", "") + "\n" + textOf(result, "cityTraffic", ""));
}

// ---- the favourites strip ----

void WeatherSecretary::refreshData() {
  getWeatherData();
  // A strip that does not play BusCollectionRole is not asked for data.
  if (auto strip = std::dynamic_pointer_cast<BusCollectionRole>(strip_)) strip->askBusCollectionData();
}

void WeatherSecretary::isShowBusUI() {
  // Before the strip's view has loaded there is nothing to hide or show.
  if (!strip_ || !strip_->isViewLoaded()) return;
  const auto shown = appKeyValues().get("showBusData");
  // The setting must parse to exactly 1, and a logged-out user never sees the strip.
  const bool show = ExamplesOfobjects::getUserLogin() && shown && std::strtol(shown->c_str(), nullptr, 10) == 1;
  strip_->view()->setHidden(!show);
}
