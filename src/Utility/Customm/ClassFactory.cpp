/*
 * Holds the one installed ClassFactory in a mutex-guarded shared pointer and builds it. init wires
 * the configuration and store, makes both badges and publishes the instance; getInstance installs
 * the shipped one on first need. The unread count is kept as text in the key-value table under the
 * logged-in user's id. It is read back through a clamping integer parser before the badges show
 * it.
 */
#include "src/Utility/Customm/ClassFactory.h"

#include <cctype>
#include <climits>
#include <string>
#include <string_view>

#include "platform/base/record.h"
#include "src/Network/AppConfig.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/AppServices.h"
#include "src/Utility/Customm/ExamplesOfobjects.h"
#include "src/Utility/Customm/ReadSqliteData.h"

namespace {

std::mutex gInstanceMutex;
std::shared_ptr<ClassFactory> gClassFactory;

// The leading integer of a text, as a number field reads it: "12abc" is 12,
// "abc" is 0; out-of-range values stop at the limits.
int32_t leadingInteger(std::string_view text) {
  // Example: "  -12abc" skips the spaces, takes the sign, reads 12 and stops at a, giving -12.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Once past INT32_MAX the value is pinned one above it and reading stops, so long digit runs
    // cannot overflow. Negated, that pinned value is exactly INT32_MIN; positive, it clamps to
    // INT32_MAX.
    if (value > INT32_MAX) {
      value = static_cast<long long>(INT32_MAX) + 1;
      break;
    }
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

std::string unreadKey() { return ExamplesOfobjects::getUserVQJUserID() + "_notreadnotice"; }

}  // namespace

std::shared_ptr<ClassFactory> ClassFactory::init() { return init(std::make_shared<LocalCfg>()); }

std::shared_ptr<ClassFactory> ClassFactory::init(std::shared_ptr<LocalCfg> cfg, std::shared_ptr<ReadSqliteData> store) {
  // The constructor is private, so make_shared cannot reach it and the instance is made with new.
  std::shared_ptr<ClassFactory> factory(new ClassFactory());
  factory->localCfg_ = std::move(cfg);
  factory->store_ = store ? std::move(store)
                          : std::make_shared<ReadSqliteData>(factory->localCfg_->storeTables(), &LocalCfg::getUserID);
  factory->initBadgeView();
  factory->initPersonBadgeView();
  installAppConfig(factory->localCfg_);
  // Publishing comes last, under the lock, so getInstance never answers an instance whose services
  // are not yet set.
  std::lock_guard lock(gInstanceMutex);
  gClassFactory = factory;
  return factory;
}

std::shared_ptr<ClassFactory> ClassFactory::getInstance() {
  {
    std::lock_guard lock(gInstanceMutex);
    // The lock is released before init, which takes the same non-recursive mutex again.
    if (gClassFactory) return gClassFactory;
  }
  return init();
}

void ClassFactory::resetInstance() {
  installAppConfig(nullptr);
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

void ClassFactory::initPersonBadgeView() { person_ = screenServices()->makeBadge({kPersonBadgeX, 10, 30, 20}); }

// ---- unread notices ----

KeyValueTable ClassFactory::keyValues() const {
  return KeyValueTable(store_, localCfg_->getVersionMsgFile().value_or(""));
}

void ClassFactory::setNotReadNotice(int64_t count) {
  keyValues().set(unreadKey(), std::to_string(count));
  showNotReadNotice();
}

int32_t ClassFactory::getNotReadNotice() {
  if (!ExamplesOfobjects::getUserLogin()) return 0;
  auto stored = keyValues().get(unreadKey());
  // A stored "7 new" reads as 7.
  return !stored || platform::base::isMissingText(*stored) ? 0 : leadingInteger(*stored);
}

void ClassFactory::showNotReadNotice() {
  const int32_t count = getNotReadNotice();
  // A count of 0 clears both badges' text; any other count, negative included, is shown as its
  // decimal text.
  const std::string text = count != 0 ? std::to_string(count) : "";
  auto services = screenServices();
  services->setBadgeText(home_.badge, text);
  services->setBadgeText(person_.badge, text);
}
