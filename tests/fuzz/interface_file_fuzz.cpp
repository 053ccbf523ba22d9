// Interface files: a view tree and its cell prototypes built from any text,
// for an owner that offers no outlets or actions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/run_loop.h"
#include "platform/ui/nib.h"
#include "platform/ui/view.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::base::RunLoop::main();  // views belong to the main thread
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::ui::NibOwner owner;
  // Whatever the views queued goes with them, before the next input.
  struct Drain {
    ~Drain() { platform::base::RunLoop::main().runUntilIdle(); }
  } drain;
  auto result = platform::ui::Nib::loadText(std::string_view(reinterpret_cast<const char*>(data), size), owner);
  if (!result.ok()) return 0;
  if (auto root = result.nib->root()) root->layoutIfNeeded();
  for (const std::string& id : result.nib->prototypeIds()) {
    auto cell = result.nib->instantiatePrototype(id, &owner);
    if (cell.ok()) cell.view->layoutIfNeeded();
  }
  return 0;
}
