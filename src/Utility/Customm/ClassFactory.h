#pragma once
// The service locator: one instance, created by the app's start-up before any
// request is sent, reachable everywhere through getInstance(). It owns the
// configuration, the shared local store, the shared state object and the two
// unread badges (the home screen's and the side menu's). Nothing releases it
// in the app; tests replace it with their own.
#include <memory>
#include <mutex>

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
  // Nothing before init().
  static std::shared_ptr<ClassFactory> getInstance();
  // Forgets the instance (tests start from a clean state).
  static void resetInstance();

  std::shared_ptr<LocalCfg> getLocalCfg() const { return localCfg_; }
  std::shared_ptr<ReadSqliteData> getReadSqliteData() const { return store_; }
  // The shared state object (created on first use), remembered here too.
  std::shared_ptr<ExamplesOfobjects> getExamplesOfobjects();

  // The home screen's badge container (45, 10, 30, 20) and badge.
  ViewRef getView() const { return home_.container; }
  ViewRef getBadgeView() const { return home_.badge; }
  // The side menu's badge container (115, 10, 30, 20) and badge.
  ViewRef getPersonView() const { return person_.container; }
  ViewRef getPersonBadgeView() const { return person_.badge; }
  // Make the badges again through the installed screen services, replacing earlier ones.
  void initBadgeView();
  void initPersonBadgeView();

 private:
  ClassFactory() = default;

  std::shared_ptr<LocalCfg> localCfg_;
  std::shared_ptr<ReadSqliteData> store_;
  std::shared_ptr<ExamplesOfobjects> examples_;
  BadgeViews home_;
  BadgeViews person_;
  std::mutex mutex_;
};
