#pragma once
// The service locator: one instance, reachable everywhere through
// getInstance() from start-up to exit and never null. It owns the
// configuration (also reached through appConfig()), the shared local store,
// the shared state object, the two unread badges (the home screen's and the
// side menu's) and the logged-in user's unread count that they show.
//
// Start-up installs it with init(); a test installs its own the same way
// (init with its configuration and store) and forgets it with
// resetInstance(). Until something has been installed, the first
// getInstance() makes the shipped one (bundle configuration, sandbox store).
//
// Screens reach the services through the short accessors of AppServices.h.
#include <cstdint>
#include <memory>
#include <mutex>

#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ScreenServices.h"

class LocalCfg;
class ReadSqliteData;
class ExamplesOfobjects;

class ClassFactory {
 public:
  // Creates the instance with the bundle's configuration and the sandbox's
  // store, and makes it the one getInstance() answers.
  static std::shared_ptr<ClassFactory> init();
  // The same with a given configuration (tests, the runner) and optionally a given store.
  static std::shared_ptr<ClassFactory> init(std::shared_ptr<LocalCfg> cfg,
                                            std::shared_ptr<ReadSqliteData> store = nullptr);
  // The installed instance; never null.
  static std::shared_ptr<ClassFactory> getInstance();
  // Forgets the instance and its configuration (tests start from a clean state).
  static void resetInstance();

  std::shared_ptr<LocalCfg> getLocalCfg() const { return localCfg_; }
  std::shared_ptr<ReadSqliteData> getReadSqliteData() const { return store_; }
  // The shared state object (created on first use), remembered here too.
  std::shared_ptr<ExamplesOfobjects> getExamplesOfobjects();

  // The home screen's badge container (45, 10, 30, 20) and badge.
  ViewRef getView() const { return home_.container; }
  ViewRef getBadgeView() const { return home_.badge; }
  // The side menu's badge container (115, 10, 30, 20) and badge. The menu
  // moves the container right of a title longer than "我的消息".
  static constexpr double kPersonBadgeX = 115;
  ViewRef getPersonView() const { return person_.container; }
  ViewRef getPersonBadgeView() const { return person_.badge; }
  // Make the badges again through the installed screen services, replacing earlier ones.
  void initBadgeView();
  void initPersonBadgeView();

  // ---- the logged-in user's unread notices ----

  // Kept per user in the key-value table ("<user id>_notreadnotice"), so
  // each account on the device keeps its own; setting it shows it on both badges.
  void setNotReadNotice(int64_t count);
  // The logged-in user's count: 0 when nobody is logged in or nothing is
  // stored, else the leading integer of the stored text.
  int32_t getNotReadNotice();
  // Both badges show the logged-in user's count ("" for none). The badges
  // follow the user: a login, a logout and every screen that shows one call it.
  void showNotReadNotice();

 private:
  ClassFactory() = default;
  KeyValueTable keyValues() const;

  std::shared_ptr<LocalCfg> localCfg_;
  std::shared_ptr<ReadSqliteData> store_;
  std::shared_ptr<ExamplesOfobjects> examples_;
  BadgeViews home_;
  BadgeViews person_;
  std::mutex mutex_;
};
