/*
 * Builds the app's HTTP clients and hands out one per server and base address from a locked
 * process-wide map. The three named accessors read their base address from the installed
 * configuration. The constructor sets the JSON header, the timeout and a User-Agent read once from
 * Info.plist, and only the user server's client gets a cookie file.
 */
#include "src/Network/ApiClient.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/store/plist.h"
#include "src/Network/AppConfig.h"
#include "src/Network/LocalCfg.h"
#include "src/Utility/Customm/UICustommFile.h"

namespace {

std::shared_ptr<ApiClient> sharedFromConfig(ApiClient::Server server,
                                            std::optional<std::string> (LocalCfg::*getter)() const) {
  // Calls the given LocalCfg getter on whatever configuration is installed at that moment; an
  // unset or missing-text address yields nullptr instead of a client.
  auto base = (appConfig().*getter)();
  if (!base || platform::base::isMissingText(*base)) return nullptr;
  return ApiClient::sharedFor(*base, server);
}

// What the User-Agent says: the executable and version from the bundle's Info.plist.
platform::net::UserAgentInfo appUserAgent() {
  platform::net::UserAgentInfo info;
  if (auto file = UICustommFile::getBundleFilePath("Info", "plist")) {
    if (auto plist = platform::store::readPlist(*file); plist && plist->is_object()) {
      info.appName = platform::base::textOf(*plist, "CFBundleExecutable", info.appName);
      info.version = platform::base::textOf(*plist, "CFBundleShortVersionString", info.version);
    }
  }
  return info;
}

}  // namespace

ApiClient::ApiClient(const std::string& baseAddress) : HttpClient(baseAddress) {
  setDefaultHeader("Accept", "application/json");
  // Static, so Info.plist is read only for the first client built, and later clients reuse that
  // User-Agent.
  static const platform::net::UserAgentInfo userAgent = appUserAgent();
  setUserAgentInfo(userAgent);
  setTimeout(kRequestTimeout);
}

std::shared_ptr<ApiClient> ApiClient::initWithBaseURL(const std::string& baseAddress) {
  return std::make_shared<ApiClient>(baseAddress);
}

std::shared_ptr<ApiClient> ApiClient::sharedFor(const std::string& baseAddress, Server server) {
  static std::mutex mutex;
  static std::map<std::pair<Server, std::string>, std::shared_ptr<ApiClient>> clients;
  std::lock_guard lock(mutex);
  // operator[] inserts an empty slot for a new key, so the null check below decides whether to
  // build; Map and Traffic at one address are two keys and get two clients.
  auto& slot = clients[{server, baseAddress}];
  if (!slot) {
    slot = initWithBaseURL(baseAddress);
    if (server == Server::User) slot->storeCookies(kUserCookieFile);
  }
  return slot;
}

std::shared_ptr<ApiClient> ApiClient::sharedClient() {
  return sharedFromConfig(Server::User, &LocalCfg::getHttpSeverPath);
}
std::shared_ptr<ApiClient> ApiClient::sharedMapClient() {
  return sharedFromConfig(Server::Map, &LocalCfg::getHttpSeverMapPath);
}
std::shared_ptr<ApiClient> ApiClient::sharedGetTrafficClient() {
  return sharedFromConfig(Server::Traffic, &LocalCfg::getHttpSeverMapTrafficPath);
}
