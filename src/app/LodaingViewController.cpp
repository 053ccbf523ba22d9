/*
 * Shows the launch image and the running version on the loading page, then asks the server for the
 * newest app version. handleReply compares the two numbers part by part. An equal or older server
 * version, a failed reply, or a stored "temporarily" value all end in leaveAfter, which brings the
 * main view to the front after a delay. A newer version builds the update text, stores it in the
 * app key values, and shows either a forced one-button prompt that returns after each answer or an
 * optional three-button one.
 */
#include "src/app/LodaingViewController.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/base/run_loop.h"
#include "platform/render/image.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/localization.h"
#include "src/Network/Account.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/Widgets/ReplyShows.h"
#include "src/app/AppDelegate.h"

using platform::base::Record;

namespace {

// Splits on every separator and keeps empty parts: "1..2" gives "1", "", "2", and "" gives a
// single empty part.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The leading integer of a version part ("10" → 10, "3b" → 3, "" → 0).
long partValue(const std::string& part) { return std::strtol(part.c_str(), nullptr, 10); }

}  // namespace

// Delegates to the interface-file constructor, passing its own class name.
LodaingViewController::LodaingViewController() : LodaingViewController("LodaingViewController") {}

LodaingViewController::LodaingViewController(std::string interfaceFile) : ViewController(std::move(interfaceFile)) {
  bindOutlets();
}

LodaingViewController::~LodaingViewController() = default;

void LodaingViewController::bindOutlets() {
  outlets().bind("n_pLoadingBackground", n_pLoadingBackground);
  outlets().bind("n_pNumberLab", n_pNumberLab);
}

// Matches the screen's pixel size to a launch image; any size not listed, such as 1242 x 2208,
// gets Default-736h.
std::string LodaingViewController::launchImageName(platform::base::Size pixels) {
  if (pixels.width == 640 && pixels.height == 1136) return "Default-568h";
  if ((pixels.width == 640 && pixels.height == 960) || (pixels.width == 320 && pixels.height == 480)) return "Default";
  if (pixels.width == 750 && pixels.height == 1334) return "Default-667h";
  return "Default-736h";
}

void LodaingViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto& app = platform::ui::Application::shared();
  // Pixels are points times scale, so 375 x 667 at scale 2 gives 750 x 1334 and Default-667h.
  platform::base::Size pixels{app.screenSize().width * app.screenScale(), app.screenSize().height * app.screenScale()};
  if (n_pLoadingBackground) n_pLoadingBackground->setImage(platform::render::imageNamed(launchImageName(pixels)));
  // Without a stored version, the label shows the localized "Version " alone.
  if (n_pNumberLab) n_pNumberLab->setText(platform::ui::localized("Version ") + LocalCfg::getVersions().value_or(""));
  isVersionPormpt();
}

void LodaingViewController::isVersionPormpt() { softwareUpgrade(); }

void LodaingViewController::softwareUpgrade() {
  auto path = appConfig().getVersionNewMsg();
  std::weak_ptr<LodaingViewController> weak =
      std::static_pointer_cast<LodaingViewController>(sharedAs<ViewController>());
  // platType is the only parameter, and the reply is handled only while the page still exists.
  Account::postRequestInfo({{"platType", "I"}}, path, [weak](const Record& reply, const platform::net::Error& error) {
    if (auto self = weak.lock()) self->handleReply(reply, error);
  });
}

// Compares numerically, part by part, with missing parts counted as zero: "1.2" against "1.10"
// gives −1, and "1.0" against "1" gives 0.
int LodaingViewController::compareVersions(std::string_view running, std::string_view server) {
  auto a = split(running, '.');
  auto b = split(server, '.');
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    long x = i < a.size() ? partValue(a[i]) : 0;
    long y = i < b.size() ? partValue(b[i]) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string LodaingViewController::updateText(const std::string& versionNumber, const std::vector<std::string>& notes) {
  std::string text =
      platform::ui::localized("The new version") + versionNumber + "\n" + platform::ui::localized("Updates");
  // Notes are numbered from 1, each on its own line after the Updates heading.
  for (size_t i = 0; i < notes.size(); ++i) text += std::to_string(i + 1) + ". " + notes[i] + "\n";
  return text;
}

void LodaingViewController::handleReply(const Record& reply, const platform::net::Error& error) {
  // No answer (a cancelled request too) says so, then goes on; a reply that
  // does not say success has nothing to offer: go on as with no newer version.
  const auto noAnswer = ReplyShow::run([this] {
    Account::showNetworkAlert();
    leaveAfter(kLeaveAfterAnswerDelay);
  });
  const auto nothingNewer = ReplyShow::run([this] { leaveAfter(kLeaveDelay); });
  if (!showReply(ReplyOutcome::of(reply, error), nullptr,
                 {.cancelled = noAnswer, .failed = noAnswer, .lapsed = nothingNewer, .refused = nothingNewer}))
    return;
  const auto newest = AppVersion::fromReply(reply);
  // A reply without a version, or a server version no higher than the running one, leaves as if
  // nothing were newer.
  if (!newest || compareVersions(LocalCfg::getVersions().value_or(""), newest->number) >= 0) {
    leaveAfter(kLeaveDelay);
    return;
  }
  promptForUpdate(*newest);
}

void LodaingViewController::promptForUpdate(const AppVersion& version) {
  // An empty address keeps any earlier one.
  if (!version.downloadAddress.empty()) m_pDownUrlStr = version.downloadAddress;
  std::vector<std::string> notes;
  // The notes arrive as one string with % between the items.
  if (!version.notes.empty()) notes = split(version.notes, '%');
  updateText_ = updateText(version.number, notes);
  auto keyValues = appKeyValues();
  keyValues.set("VERSION_UPDATE_CONTEN", updateText_);

  if (version.forced) {
    showForcedPrompt();
    return;
  }
  auto temporarily = keyValues.get("temporarily");
  // Once "temporarily" holds any text, the optional update is not offered again.
  if (temporarily && !platform::base::isMissingText(*temporarily)) {
    leaveAfter(kLeaveAfterAnswerDelay);
    return;
  }
  std::weak_ptr<LodaingViewController> weak =
      std::static_pointer_cast<LodaingViewController>(sharedAs<ViewController>());
  // The version notes are the server's text: shown as they come.
  showQuestion("The new version of the Tip", AlertText::fromServer(updateText_),
               {"不再提醒", "Temporarily update", "To update"}, kOptionalUpdateTag, [weak](int index) {
                 if (auto self = weak.lock()) self->alertView(kOptionalUpdateTag, index);
               });
}

// The forced prompt comes back after each answer: the page stays, and the
// user can only update.
void LodaingViewController::showForcedPrompt() {
  std::weak_ptr<LodaingViewController> weak =
      std::static_pointer_cast<LodaingViewController>(sharedAs<ViewController>());
  showQuestion("The new version of the Tip", AlertText::fromServer(updateText_), {"To update"}, kForcedUpdateTag,
               [weak](int index) {
                 if (auto self = weak.lock()) self->alertView(kForcedUpdateTag, index);
               });
}

void LodaingViewController::alertView(int tag, int buttonIndex) {
  if (tag == kOptionalUpdateTag) {
    // Button 0 stores "noprompt" only if nothing is stored yet, so later launches skip the
    // question.
    if (buttonIndex == 0) {
      auto keyValues = appKeyValues();
      auto stored = keyValues.get("temporarily");
      if (!stored || platform::base::isMissingText(*stored)) keyValues.set("temporarily", "noprompt");
    } else if (buttonIndex == 1) {
      if (auto delegate = ExamplesOfobjects::getMainDelegate()) delegate->onNotification(m_pDownUrlStr);
    } else if (buttonIndex == 2) {
      if (!m_pDownUrlStr.empty()) LocalCfg::goDownLoadPage(m_pDownUrlStr);
    }
    // Any answer to the optional prompt leaves the page.
    leaveAfter(kLeaveAfterAnswerDelay);
  } else if (tag == kForcedUpdateTag) {
    if (buttonIndex == 0 && !m_pDownUrlStr.empty()) LocalCfg::goDownLoadPage(m_pDownUrlStr);
    showForcedPrompt();
  }
}

void LodaingViewController::leaveAfter(double seconds) {
  // Only the first call schedules the leave; later calls are ignored whatever their delay.
  if (leaving_) return;
  leaving_ = true;
  std::weak_ptr<LodaingViewController> weak =
      std::static_pointer_cast<LodaingViewController>(sharedAs<ViewController>());
  platform::base::afterDelay(seconds, [weak] {
    if (auto self = weak.lock()) self->removeLoadingFormSuper();
  });
}

void LodaingViewController::removeLoadingFormSuper() {
  // The main delegate swaps the loading page for the main view.
  if (auto delegate = ExamplesOfobjects::getMainDelegate()) delegate->bringMainViewToFrontFromLoading();
}
