#pragma once
// The loading page: the first screen of every start that does not go
// through the guide. It shows the launch image and the running version, asks
// the user server for the newest version, and then hands over to the main
// view or prompts for an update:
//   - no newer version (or no version number, or a reply without success):
//     the main view 1.0 s later;
//   - the request failed: the network alert, the main view 2.0 s later;
//   - a forced update: a prompt with only "To update"; the page stays;
//   - an optional update: "不再提醒" (never prompt again), "Temporarily
//     update" (the application delegate reminds at the server's interval)
//     or "To update"; the main view 2.0 s after the answer. A stored
//     "不再提醒" skips the prompt: the main view 2.0 s later.
// Versions compare part by part as numbers; the first part that differs
// decides, so a running version ahead of the server's never prompts.
//
// Owned by the application delegate while it shows. Main thread only; the
// reply and the delayed hand-over do nothing once the page has gone.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/record.h"
#include "platform/net/response.h"
#include "platform/ui/view_controller.h"
#include "src/app/AppValues.h"

namespace platform::ui {
class ImageView;
class Label;
class AlertView;
}  // namespace platform::ui

class LodaingViewController : public platform::ui::ViewController {
 public:
  static constexpr int kOptionalUpdateTag = 333;
  static constexpr int kForcedUpdateTag = 444;
  static constexpr double kLeaveDelay = 1.0;
  static constexpr double kLeaveAfterAnswerDelay = 2.0;

  LodaingViewController();
  explicit LodaingViewController(std::string interfaceFile);
  ~LodaingViewController() override;
  std::string className() const override { return "LodaingViewController"; }

  void viewDidLoad() override;

  // The version check (the page runs it when its view loads).
  void isVersionPormpt();
  void softwareUpgrade();
  // The buttons of the update prompts.
  void alertView(int tag, int buttonIndex);
  // Hands over to the main view.
  void removeLoadingFormSuper();

  // Whether the hand-over to the main view is scheduled.
  bool isLeaving() const { return leaving_; }
  // The download address of the newer version ("" until one is found).
  const std::string& downloadAddress() const { return m_pDownUrlStr; }
  std::shared_ptr<platform::ui::ImageView> backgroundView() const { return n_pLoadingBackground; }
  std::shared_ptr<platform::ui::Label> versionLabel() const { return n_pNumberLab; }
  // The launch image for the main screen's mode in pixels.
  static std::string launchImageName(platform::base::Size pixels);

  // -1: the server's version is newer, 0: the same, 1: the running one is newer.
  // Missing parts count as 0 ("1.2" equals "1.2.0").
  static int compareVersions(std::string_view running, std::string_view server);
  // "The new version" number, a line break, "Updates", then each note
  // numbered from 1 on its own line.
  static std::string updateText(const std::string& versionNumber, const std::vector<std::string>& notes);

 private:
  void handleReply(const platform::base::Record& reply, const platform::net::Error& error);
  void promptForUpdate(const AppVersion& version);
  void showForcedPrompt();
  void leaveAfter(double seconds);
  void bindOutlets();

  std::string m_pDownUrlStr;
  std::string updateText_;
  std::shared_ptr<platform::ui::ImageView> n_pLoadingBackground;
  std::shared_ptr<platform::ui::Label> n_pNumberLab;
  bool leaving_ = false;
};
