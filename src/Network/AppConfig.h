#pragma once
// The app's one configuration, reachable from start-up to exit and never
// null. Start-up installs it through ClassFactory::init (which owns it) and a
// test installs its own the same way; until something has been installed the
// first call reads the shipped "LocalCfg". Main thread, like its callers; the
// slot itself is guarded so that a worker may read it too.
#include <memory>

class LocalCfg;

LocalCfg& appConfig();
// The same object, for a holder that must keep it.
std::shared_ptr<LocalCfg> sharedAppConfig();
// The seam: replaces the installed configuration; nullptr goes back to the shipped one on next use.
void installAppConfig(std::shared_ptr<LocalCfg> cfg);
