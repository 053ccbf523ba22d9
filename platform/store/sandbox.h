#pragma once
// The app's sandbox: the folders a phone gives an app of its own. All of them
// sit under one root, chosen at start from the environment variable
// HESHA_SANDBOX (else ~/.local/share/hesha/sandbox) or set by the program;
// tests point it at a temporary folder. The bundle is the read-only resources
// folder, from HESHA_RESOURCES or set likewise.
//
// The writable folders are created on demand when asked for; the first time
// a run asks for one, the temporary files that interrupted atomic writes left
// in it are removed. Safe to call from any thread.
#include <filesystem>

namespace platform::store {

class Sandbox {
 public:
  static std::filesystem::path root();
  // An empty path goes back to the environment's choice.
  static void setRoot(const std::filesystem::path& root);

  static std::filesystem::path documents();    // <root>/Documents: what the user's data lives in
  static std::filesystem::path caches();       // <root>/Library/Caches: may be cleared at any time
  static std::filesystem::path preferences();  // <root>/Library/Preferences: user defaults
  static std::filesystem::path tmp();          // <root>/tmp
  static std::filesystem::path cookies();      // <root>/Library/Cookies: the HTTP cookie store
  static std::filesystem::path keychain();     // <root>/keychain, private to the user (mode 0700)

  // The shipped resources; not created, and never written.
  static std::filesystem::path bundle();
  static void setBundle(const std::filesystem::path& bundle);
};

}  // namespace platform::store
