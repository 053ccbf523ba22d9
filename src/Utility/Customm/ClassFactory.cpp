#include "src/Utility/Customm/ClassFactory.h"

#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ReadSqliteData.h"

namespace {
std::mutex gInstanceMutex;
std::shared_ptr<ClassFactory> gClassFactory;
}  // namespace

std::shared_ptr<ClassFactory> ClassFactory::init() { return init(std::make_shared<LocalCfg>()); }

std::shared_ptr<ClassFactory> ClassFactory::init(std::shared_ptr<LocalCfg> cfg, std::shared_ptr<ReadSqliteData> store) {
  std::shared_ptr<ClassFactory> factory(new ClassFactory());
  factory->localCfg_ = std::move(cfg);
  factory->store_ = store ? std::move(store) : std::make_shared<ReadSqliteData>(factory->localCfg_);
  factory->localCfg_->attachStore(factory->store_);
  factory->initBadgeView();
  factory->initPersonBadgeView();
  std::lock_guard lock(gInstanceMutex);
  gClassFactory = factory;
  return factory;
}

std::shared_ptr<ClassFactory> ClassFactory::getInstance() {
  std::lock_guard lock(gInstanceMutex);
  return gClassFactory;
}

void ClassFactory::resetInstance() {
  std::lock_guard lock(gInstanceMutex);
  gClassFactory.reset();
}

std::shared_ptr<ExamplesOfobjects> ClassFactory::getExamplesOfobjects() {
  auto shared = ExamplesOfobjects::isCanCommit();
  std::lock_guard lock(mutex_);
  examples_ = shared;
  return shared;
}

void ClassFactory::initBadgeView() { home_ = screenServices()->makeBadge({45, 10, 30, 20}); }

void ClassFactory::initPersonBadgeView() { person_ = screenServices()->makeBadge({115, 10, 30, 20}); }
