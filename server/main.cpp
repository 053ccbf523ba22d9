// hesha-citysim: runs the stand-in city server until SIGINT or SIGTERM.
//   hesha-citysim [--port N] [--config LocalCfg.plist] [--server-config F] [--data DIR] [--maps DIR] [--seed N]
// --port 0 takes a free port; the bound port is printed as
// "listening on 127.0.0.1:PORT" so that a runner can read it.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/store/plist.h"
#include "server/citysim.h"

namespace {

// Prints the usage text and returns 2, which main returns as it stands, so a bad command line
// exits with 2 while an unreadable configuration or a failed start exits with 1.
int usage() {
  std::cerr << "usage: hesha-citysim [--port N] [--config LocalCfg.plist] [--server-config F] [--data DIR] [--maps DIR]\n"
               "                     [--seed N]\n"
               "  --port N     port on 127.0.0.1 (default 8787; 0 takes a free port)\n"
               "  --config F   the app's configuration (default " HESHA_DEFAULT_CONFIG
               ")\n"
               "  --server-config F  the server's own settings (a property list; SHARE_ISSUER_SECRET signs\n"
               "               social-network tokens; without it a random secret for this run)\n"
               "  --data DIR   folder of the server's state (default a temporary folder)\n"
               "  --maps DIR   folder of the city packages (*.citypack) it serves: the offline catalogue and\n"
               "               downloads, places, addresses, bus lines and routes (default the build's,\n"
               "               " HESHA_DEFAULT_MAPS "); 禾沙's buses, traffic and taxi points read its hesha.citypack\n"
               "  --seed N     sample city seed (default 1)\n";
  return 2;
}

// Succeeds only when from_chars reads the whole text: "80x", "" and a value too large for Number
// all fail, and for the unsigned seed so does "-1".
template <typename Number>
bool parse(std::string_view text, Number& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8787;
  std::uint32_t seed = 1;
  std::string configPath = HESHA_DEFAULT_CONFIG;
  std::string serverConfigPath;
  citysim::CitySimOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Every option takes a value, so a last argument with nothing after it, such as a lone
    // "--help", ends in the usage text.
    if (i + 1 >= argc) return usage();
    std::string_view value = argv[++i];
    if (arg == "--port") {
      // Port 0 is let through on purpose: it asks for a free port, and the port actually bound is
      // printed later.
      if (!parse(value, port) || port < 0 || port > 65535) return usage();
    } else if (arg == "--config") {
      configPath = value;
    } else if (arg == "--server-config") {
      serverConfigPath = value;
    } else if (arg == "--data") {
      options.dataDir = value;
    } else if (arg == "--maps") {
      options.mapsDir = value;
    } else if (arg == "--seed") {
      if (!parse(value, seed)) return usage();
    } else {
      return usage();
    }
  }
  options.seed = seed;

  auto config = platform::store::readPlist(configPath);
  if (!config || !config->is_object()) {
    std::cerr << "hesha-citysim: cannot read the configuration " << configPath << "\n";
    return 1;
  }

  // The server's own property list is read only when the flag is given; otherwise
  // shareIssuerSecret keeps the value CitySimOptions starts with.
  if (!serverConfigPath.empty()) {
    auto own = platform::store::readPlist(serverConfigPath);
    if (!own || !own->is_object()) {
      std::cerr << "hesha-citysim: cannot read the server configuration " << serverConfigPath << "\n";
      return 1;
    }
    options.shareIssuerSecret = platform::base::textOf(*own, "SHARE_ISSUER_SECRET");
  }

  if (!options.mapsDir.empty()) {
    std::error_code ec;
    // The error_code overload makes a folder that cannot be inspected count as missing instead of
    // throwing.
    if (!std::filesystem::is_directory(options.mapsDir, ec)) {
      std::cerr << "hesha-citysim: no folder of city packages at " << options.mapsDir.string() << "\n";
      return 1;
    }
  }

  // The worker threads inherit this mask, so only sigwait below sees the signals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    // Constructed only after the signal mask is set, so every thread it starts inherits the
    // blocked signals.
    citysim::CitySim sim(*config, options);
    if (!sim.start(port)) {
      std::cerr << "hesha-citysim: cannot listen on 127.0.0.1:" << port << "\n";
      return 1;
    }
    // sim.port() gives the bound port, which differs from `port` when 0 was asked, and std::endl
    // flushes at once so a runner reading the pipe sees the line without waiting.
    std::cout << "listening on 127.0.0.1:" << sim.port() << std::endl;
    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives; which one it was is not used.
    sigwait(&stopSignals, &received);
    sim.stop();
  } catch (const std::exception& e) {
    std::cerr << "hesha-citysim: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
